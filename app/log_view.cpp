#include "log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>

namespace kestavo {

namespace {

constexpr int kMargin = 3;
// Lines up to this length are measured exactly; longer ones are laid out at an even pitch
// so that a huge line never has to be shaped whole.
constexpr qsizetype kExactLength = 4096;

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator;
}

// Calls f(piece, endsLine) for the pieces of text between line breaks.
template <typename F> void forEachPiece(QStringView text, F&& f) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        f(text.sliced(start, i - start), true);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    f(text.sliced(start), false);
}

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    updateScrollBars();
}

void LogView::appendText(QStringView text) {
    if (text.isEmpty())
        return;
    forEachPiece(text, [this](QStringView piece, bool endsLine) {
        QString& last = lines_.last();
        last += piece;
        noteLineLength(last.size());
        if (endsLine)
            lines_.append(QString());
    });
    updateScrollBars();
    viewport()->update();
}

void LogView::setPlainText(QStringView text) {
    lines_ = {QString()};
    longest_ = 0;
    cursor_ = anchor_ = {};
    appendText(text);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

QString LogView::toPlainText() const {
    return lines_.join(u'\n');
}

LogView::Pos LogView::clamp(Pos p) const {
    p.line = std::clamp<qsizetype>(p.line, 0, lines_.size() - 1);
    p.col = std::clamp<qsizetype>(p.col, 0, lines_[p.line].size());
    return p;
}

void LogView::setCursorPosition(Pos p, bool keepAnchor) {
    cursor_ = clamp(p);
    if (!keepAnchor)
        anchor_ = cursor_;
    ensureCursorVisible();
    viewport()->update();
}

QString LogView::selectedText() const {
    const Pos a = selectionStart();
    const Pos b = selectionEnd();
    if (a.line == b.line)
        return lines_[a.line].sliced(a.col, b.col - a.col);
    QString out = lines_[a.line].sliced(a.col);
    for (qsizetype i = a.line + 1; i < b.line; ++i) {
        out += u'\n';
        out += lines_[i];
    }
    out += u'\n';
    out += lines_[b.line].first(b.col);
    return out;
}

void LogView::selectAll() {
    anchor_ = {};
    cursor_ = {lines_.size() - 1, lines_.last().size()};
    viewport()->update();
}

void LogView::removeRange(Pos a, Pos b) {
    if (a == b)
        return;
    QString joined = lines_[a.line].first(a.col) + lines_[b.line].sliced(b.col);
    lines_.remove(a.line + 1, b.line - a.line);
    lines_[a.line] = std::move(joined);
}

void LogView::removeSelection() {
    const Pos a = selectionStart();
    removeRange(a, selectionEnd());
    cursor_ = anchor_ = a;
}

void LogView::insertText(QStringView text) {
    removeSelection();
    const QString tail = lines_[cursor_.line].sliced(cursor_.col);
    lines_[cursor_.line].truncate(cursor_.col);
    forEachPiece(text, [this](QStringView piece, bool endsLine) {
        lines_[cursor_.line] += piece;
        if (endsLine) {
            noteLineLength(lines_[cursor_.line].size());
            lines_.insert(cursor_.line + 1, QString());
            ++cursor_.line;
        }
    });
    cursor_.col = lines_[cursor_.line].size();
    lines_[cursor_.line] += tail;
    noteLineLength(lines_[cursor_.line].size());
    anchor_ = cursor_;
    edited();
}

void LogView::noteLineLength(qsizetype length) {
    longest_ = std::max(longest_, length);
}

int LogView::xOf(qsizetype line, qsizetype col) const {
    const QString& text = lines_[line];
    if (text.size() > kExactLength)
        return static_cast<int>(
            std::min<qsizetype>(col * fontMetrics().averageCharWidth(), INT_MAX / 2));
    return fontMetrics().horizontalAdvance(text.first(col));
}

qsizetype LogView::colAt(qsizetype line, int x) const {
    const QString& text = lines_[line];
    if (x <= 0)
        return 0;
    if (text.size() > kExactLength) {
        const int w = std::max(1, fontMetrics().averageCharWidth());
        return std::min<qsizetype>(text.size(), (x + w / 2) / w);
    }
    // The boundary nearest to x, by bisection over the prefix widths.
    qsizetype lo = 0;
    qsizetype hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (xOf(line, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo < text.size() && x - xOf(line, lo) > xOf(line, lo + 1) - x)
        ++lo;
    return lo;
}

LogView::Pos LogView::posAt(const QPoint& point) const {
    const int lh = std::max(1, fontMetrics().height());
    const qsizetype line = verticalScrollBar()->value() + std::max(0, point.y()) / lh;
    Pos p = clamp({line, 0});
    p.col = colAt(p.line, point.x() + horizontalScrollBar()->value() - kMargin);
    return p;
}

int LogView::visibleLines() const {
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
}

void LogView::updateScrollBars() {
    const int visible = visibleLines();
    const qsizetype maxTop = std::max<qsizetype>(0, lines_.size() - visible);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(maxTop, INT_MAX)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    const qsizetype width = longest_ * fontMetrics().averageCharWidth() * 5 / 4 + 2 * kMargin;
    const qsizetype hmax = std::max<qsizetype>(0, width - viewport()->width());
    horizontalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(hmax, INT_MAX / 2)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

void LogView::ensureCursorVisible() {
    QScrollBar* v = verticalScrollBar();
    const int visible = visibleLines();
    if (cursor_.line < v->value())
        v->setValue(static_cast<int>(cursor_.line));
    else if (cursor_.line >= v->value() + visible)
        v->setValue(static_cast<int>(cursor_.line - visible + 1));
    QScrollBar* h = horizontalScrollBar();
    const int x = xOf(cursor_.line, cursor_.col) + kMargin;
    if (x < h->value())
        h->setValue(std::max(0, x - viewport()->width() / 3));
    else if (x > h->value() + viewport()->width() - kMargin) {
        if (x > h->maximum() + viewport()->width())
            h->setMaximum(x);
        h->setValue(x - viewport()->width() * 2 / 3);
    }
}

void LogView::edited() {
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QFontMetrics fm = fontMetrics();
    const int lh = std::max(1, fm.height());
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype last = std::min<qsizetype>(lines_.size() - 1, first + visibleLines());
    const int dx = kMargin - horizontalScrollBar()->value();
    const int width = viewport()->width();
    const Pos a = selectionStart();
    const Pos b = selectionEnd();
    const QPalette& pal = palette();

    for (qsizetype i = first; i <= last; ++i) {
        const int y = static_cast<int>(i - first) * lh;
        const QString& text = lines_[i];
        if (hasSelection() && i >= a.line && i <= b.line) {
            const int x0 = i == a.line ? xOf(i, a.col) : 0;
            const int x1 =
                i == b.line ? xOf(i, b.col) : xOf(i, text.size()) + fm.averageCharWidth();
            p.fillRect(QRect(dx + x0, y, x1 - x0, lh), pal.color(QPalette::Highlight));
        }
        p.setPen(pal.color(QPalette::Text));
        if (text.size() <= kExactLength) {
            p.drawText(QPoint(dx, y + fm.ascent()), text);
        } else {
            // Draw only what lies in view, one character at a time at an even pitch.
            const int w = std::max(1, fm.averageCharWidth());
            const qsizetype c0 = std::max<qsizetype>(0, -dx / w);
            const qsizetype c1 = std::min<qsizetype>(text.size(), c0 + width / w + 2);
            for (qsizetype c = c0; c < c1; ++c)
                p.drawText(QPoint(dx + static_cast<int>(c * w), y + fm.ascent()), QString(text[c]));
        }
        if (hasSelection() && i >= a.line && i <= b.line) {
            // Selected text in the highlight's own colour.
            const qsizetype s0 = i == a.line ? a.col : 0;
            const qsizetype s1 = i == b.line ? b.col : text.size();
            if (s1 > s0 && text.size() <= kExactLength) {
                p.setPen(pal.color(QPalette::HighlightedText));
                p.drawText(QPoint(dx + xOf(i, s0), y + fm.ascent()), text.sliced(s0, s1 - s0));
            }
        }
    }
    if (hasFocus() && cursor_.line >= first && cursor_.line <= last) {
        const int x = dx + xOf(cursor_.line, cursor_.col);
        const int y = static_cast<int>(cursor_.line - first) * lh;
        p.fillRect(QRect(x, y, 1, lh), pal.color(QPalette::Text));
    }
}

void LogView::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    auto move = [&](Pos to) { setCursorPosition(to, shift); };
    const Pos c = cursor_;
    const qsizetype lastLine = lines_.size() - 1;

    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->matches(QKeySequence::Copy)) {
        if (hasSelection())
            QApplication::clipboard()->setText(selectedText());
    } else if (e->matches(QKeySequence::Cut)) {
        if (hasSelection()) {
            QApplication::clipboard()->setText(selectedText());
            removeSelection();
            edited();
        }
    } else if (e->matches(QKeySequence::Paste)) {
        insertText(QApplication::clipboard()->text());
    } else if (e->key() == Qt::Key_Backspace) {
        if (!hasSelection())
            anchor_ = c.col > 0 ? Pos{c.line, c.col - 1}
                                : (c.line > 0 ? Pos{c.line - 1, lines_[c.line - 1].size()} : c);
        removeSelection();
        edited();
    } else if (e->key() == Qt::Key_Delete) {
        if (!hasSelection())
            anchor_ = c.col < lines_[c.line].size() ? Pos{c.line, c.col + 1}
                                                    : (c.line < lastLine ? Pos{c.line + 1, 0} : c);
        removeSelection();
        edited();
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        insertText(u"\n");
    } else if (e->key() == Qt::Key_Left) {
        move(c.col > 0 ? Pos{c.line, c.col - 1}
                       : (c.line > 0 ? Pos{c.line - 1, lines_[c.line - 1].size()} : c));
    } else if (e->key() == Qt::Key_Right) {
        move(c.col < lines_[c.line].size() ? Pos{c.line, c.col + 1}
                                           : (c.line < lastLine ? Pos{c.line + 1, 0} : c));
    } else if (e->key() == Qt::Key_Up) {
        move({c.line - 1, colAt(std::max<qsizetype>(0, c.line - 1), xOf(c.line, c.col))});
    } else if (e->key() == Qt::Key_Down) {
        move({c.line + 1, colAt(std::min(lastLine, c.line + 1), xOf(c.line, c.col))});
    } else if (e->key() == Qt::Key_PageUp) {
        move({c.line - visibleLines(), c.col});
    } else if (e->key() == Qt::Key_PageDown) {
        move({c.line + visibleLines(), c.col});
    } else if (e->key() == Qt::Key_Home) {
        move(e->modifiers() & Qt::ControlModifier ? Pos{} : Pos{c.line, 0});
    } else if (e->key() == Qt::Key_End) {
        move(e->modifiers() & Qt::ControlModifier ? Pos{lastLine, lines_[lastLine].size()}
                                                  : Pos{c.line, lines_[c.line].size()});
    } else if (!e->text().isEmpty() && e->text().front().isPrint() &&
               !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(e->text());
    } else {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void LogView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    setCursorPosition(posAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        setCursorPosition(posAt(e->position().toPoint()), true);
}

void LogView::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}

void LogView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void LogView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        updateScrollBars();
}

void LogView::inputMethodEvent(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty())
        insertText(e->commitString());
    e->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        const int lh = fontMetrics().height();
        const int x = kMargin - horizontalScrollBar()->value() + xOf(cursor_.line, cursor_.col);
        const int y = static_cast<int>(cursor_.line - verticalScrollBar()->value()) * lh;
        return QRect(x, y, 1, lh);
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void LogView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

} // namespace kestavo
