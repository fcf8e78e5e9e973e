/*
 * Shows and edits text as unwrapped lines, drawing only the lines in view. text_ holds the
 * characters without their line breaks, and starts_ holds the offset at which each line begins, so
 * the two must change together. The selection lies between anchor_ and cursor_, and is empty when
 * they are equal. Keys, mouse and input method end in setCursorPosition, insertText or
 * removeSelection; after a change of text, edited() renews the scroll bars, brings the cursor into
 * view and repaints.
 */
#include "app/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>

namespace kestavo {

namespace {

// Blank pixels at the left edge. Painting, hit testing and the cursor rectangle must all count it
// in, or clicks and cursor drift apart from the text.
constexpr int kMargin = 3;
// Lines up to this length are measured exactly; longer ones are laid out at an even pitch
// so that a huge line never has to be shaped whole.
constexpr qsizetype kExactLength = 4096;

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator;
}

// Calls f(piece, endsLine) for the pieces of text between line breaks.
template <typename F> void forEachPiece(QStringView text, F&& f) {
    // The last call always has endsLine false, even with an empty piece: "ab\r\ncd" gives ("ab",
    // true) and ("cd", false), while "ab\n" gives ("ab", true) and ("", false).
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
    // Without this attribute Qt sends the widget no input method events.
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // With both bars always shown, a new range cannot show or hide one and so change the
    // viewport's size.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    updateScrollBars();
}

void LogView::appendText(QStringView text) {
    if (text.isEmpty())
        return;
    // The first piece continues the present last line. With text_ "abc" and starts_ {0}, appending
    // "de\nf" gives "abcdef" and {0, 5}. The length is noted before the next start is pushed,
    // while back() is still this line's start.
    forEachPiece(text, [this](QStringView piece, bool endsLine) {
        text_.append(piece);
        noteLineLength(text_.size() - starts_.back());
        if (endsLine)
            starts_.push_back(text_.size());
    });
    updateScrollBars();
    viewport()->update();
}

void LogView::setPlainText(QStringView text) {
    text_.clear();
    // Even an empty text has one line, starting at 0; other methods rely on starts_ never being
    // empty.
    starts_.assign(1, 0);
    longest_ = 0;
    cursor_ = anchor_ = {};
    appendText(text);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

QString LogView::toPlainText() const {
    QString out;
    // Leaves room for the line breaks, which are not in text_. They come back as '\n', whatever
    // kind was put in.
    out.reserve(text_.size() + lineCount());
    for (qsizetype i = 0; i < lineCount(); ++i) {
        if (i > 0)
            out += u'\n';
        out += line(i);
    }
    return out;
}

LogView::Pos LogView::clamp(Pos p) const {
    // The line is limited first, because the limit of the column depends on it.
    p.line = std::clamp<qsizetype>(p.line, 0, lineCount() - 1);
    p.col = std::clamp<qsizetype>(p.col, 0, lineLength(p.line));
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
    const qsizetype firstEnd = a.line == b.line ? b.col : lineLength(a.line);
    QString out = text_.mid(offsetOf(a), firstEnd - a.col);
    for (qsizetype i = a.line + 1; i <= b.line; ++i) {
        out += u'\n';
        out += text_.mid(starts_[static_cast<std::size_t>(i)], i == b.line ? b.col : lineLength(i));
    }
    return out;
}

void LogView::selectAll() {
    anchor_ = {};
    cursor_ = {lineCount() - 1, lineLength(lineCount() - 1)};
    viewport()->update();
}

void LogView::removeRange(Pos a, Pos b) {
    // Compares positions, not offsets: the end of one line and the start of the next share an
    // offset, yet removing between them must still join the lines. Needs a not to come after b.
    if (a == b)
        return;
    const qsizetype from = offsetOf(a);
    const qsizetype removed = offsetOf(b) - from;
    text_.remove(from, removed);
    starts_.erase(starts_.begin() + a.line + 1, starts_.begin() + b.line + 1);
    for (auto i = static_cast<std::size_t>(a.line + 1); i < starts_.size(); ++i)
        starts_[i] -= removed;
}

void LogView::removeSelection() {
    // Taken as a copy before the removal, since afterwards the old cursor or anchor may point past
    // the text. The view is not refreshed here; callers do that through edited().
    const Pos a = selectionStart();
    removeRange(a, selectionEnd());
    cursor_ = anchor_ = a;
}

void LogView::insertText(QStringView text) {
    // Must come first, as it moves cursor_ to where the new text goes.
    removeSelection();
    const qsizetype at = offsetOf(cursor_);
    QString joined;
    std::vector<qsizetype> newStarts; // where the lines that the text opens begin
    forEachPiece(text, [&](QStringView piece, bool endsLine) {
        joined += piece;
        if (endsLine)
            newStarts.push_back(at + joined.size());
    });
    text_.insert(at, joined);
    const qsizetype added = joined.size();
    // Later lines are picked by index, because at a line's end the next line's start has the same
    // offset as the cursor and must move too. This has to precede the insertion of newStarts,
    // which already hold final offsets.
    for (auto i = static_cast<std::size_t>(cursor_.line + 1); i < starts_.size(); ++i)
        starts_[i] += added;
    starts_.insert(starts_.begin() + cursor_.line + 1, newStarts.begin(), newStarts.end());
    const qsizetype firstLine = cursor_.line;
    cursor_.line += static_cast<qsizetype>(newStarts.size());
    cursor_.col = at + added - starts_[static_cast<std::size_t>(cursor_.line)];
    anchor_ = cursor_;
    for (qsizetype i = firstLine; i <= cursor_.line; ++i)
        noteLineLength(lineLength(i));
    edited();
}

void LogView::noteLineLength(qsizetype length) {
    // Grows only, until setPlainText resets it; removing text does not start a search for the new
    // longest line.
    longest_ = std::max(longest_, length);
}

int LogView::xOf(qsizetype line, qsizetype col) const {
    // The pitch must match the one in colAt and paintEvent. The cap leaves room for callers to add
    // margins and scroll offsets without overflowing an int.
    if (lineLength(line) > kExactLength)
        return static_cast<int>(
            std::min<qsizetype>(col * fontMetrics().averageCharWidth(), INT_MAX / 2));
    return fontMetrics().horizontalAdvance(text_.mid(starts_[static_cast<std::size_t>(line)], col));
}

qsizetype LogView::colAt(qsizetype line, int x) const {
    const qsizetype length = lineLength(line);
    if (x <= 0)
        return 0;
    if (length > kExactLength) {
        const int w = std::max(1, fontMetrics().averageCharWidth());
        // Adding half a width rounds to the nearest boundary: with a width of 8, x 11 gives column
        // 1 and x 12 gives column 2.
        return std::min<qsizetype>(length, (x + w / 2) / w);
    }
    // The boundary nearest to x, by bisection over the prefix widths.
    qsizetype lo = 0;
    qsizetype hi = length;
    while (lo < hi) {
        // Rounding up makes lo = mid advance when only two candidates remain; rounding down would
        // loop for ever.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (xOf(line, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    // lo is now the last boundary not beyond x, and the next one wins if it is nearer. With
    // boundaries at 7 and 14, x 10 stays at 7 and x 11 goes to 14.
    if (lo < length && x - xOf(line, lo) > xOf(line, lo + 1) - x)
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
    // Counts whole lines, and at least one, so paging still moves in a very low window.
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
}

void LogView::updateScrollBars() {
    const int visible = visibleLines();
    const qsizetype maxTop = std::max<qsizetype>(0, lineCount() - visible);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(maxTop, INT_MAX)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // An estimate from the longest line, with a quarter added for wide letters: 100 characters at
    // an average of 8 pixels give 1006. The vertical bar counts lines, this one pixels.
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
        // Wide letters can put the cursor beyond the estimated width; without a larger maximum,
        // setValue would stop short of it.
        if (x > h->maximum() + viewport()->width())
            h->setMaximum(x);
        h->setValue(x - viewport()->width() * 2 / 3);
    }
}

void LogView::edited() {
    // The ranges come first, because scrolling to the cursor is limited by them and may raise the
    // horizontal maximum, which this call would set back.
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QFontMetrics fm = fontMetrics();
    const int lh = std::max(1, fm.height());
    const qsizetype first = verticalScrollBar()->value();
    // One line more than the whole ones, to fill a part of a line at the bottom.
    const qsizetype last = std::min<qsizetype>(lineCount() - 1, first + visibleLines());
    const int dx = kMargin - horizontalScrollBar()->value();
    const int width = viewport()->width();
    const Pos a = selectionStart();
    const Pos b = selectionEnd();
    const QPalette& pal = palette();

    for (qsizetype i = first; i <= last; ++i) {
        const int y = static_cast<int>(i - first) * lh;
        const qsizetype start = starts_[static_cast<std::size_t>(i)];
        const qsizetype length = lineLength(i);
        const bool selected = hasSelection() && i >= a.line && i <= b.line;
        const qsizetype s0 = selected && i == a.line ? a.col : 0;
        const qsizetype s1 = selected && i == b.line ? b.col : length;
        if (selected) {
            const int x0 = xOf(i, s0);
            // Lines before the last selected one get an extra character's width for their line
            // break, so a selected empty line shows too.
            const int x1 = i == b.line ? xOf(i, s1) : xOf(i, length) + fm.averageCharWidth();
            p.fillRect(QRect(dx + x0, y, x1 - x0, lh), pal.color(QPalette::Highlight));
        }
        p.setPen(pal.color(QPalette::Text));
        if (length <= kExactLength) {
            p.drawText(QPoint(dx, y + fm.ascent()), text_.mid(start, length));
            if (selected && s1 > s0) {
                // Selected text in the highlight's own colour.
                p.setPen(pal.color(QPalette::HighlightedText));
                // Drawn over the same letters in the normal colour, starting where xOf puts column
                // s0.
                p.drawText(QPoint(dx + xOf(i, s0), y + fm.ascent()),
                           text_.mid(start + s0, s1 - s0));
            }
        } else {
            // Draw only what lies in view, one character at a time at an even pitch.
            const int w = std::max(1, fm.averageCharWidth());
            // With dx -797, a pitch of 8 and a width of 600, characters 99 to 175 are drawn; the
            // extra two cover those cut at the edges.
            const qsizetype c0 = std::max<qsizetype>(0, -dx / w);
            const qsizetype c1 = std::min<qsizetype>(length, c0 + width / w + 2);
            for (qsizetype c = c0; c < c1; ++c)
                p.drawText(QPoint(dx + static_cast<int>(c * w), y + fm.ascent()),
                           QString(text_.at(start + c)));
        }
    }
    // The cursor shows only with the focus, which is why both focus events repaint.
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
    const qsizetype lastLine = lineCount() - 1;

    // The standard shortcuts are tested before single keys, because some contain them:
    // Shift+Delete means Cut on some platforms and must not reach the Delete branch.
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
        // Without a selection, one is made of the character before the cursor, or of the break to
        // the previous line at column 0. At the very start it stays empty and nothing is removed.
        if (!hasSelection())
            anchor_ = c.col > 0 ? Pos{c.line, c.col - 1}
                                : (c.line > 0 ? Pos{c.line - 1, lineLength(c.line - 1)} : c);
        removeSelection();
        edited();
    } else if (e->key() == Qt::Key_Delete) {
        if (!hasSelection())
            anchor_ = c.col < lineLength(c.line) ? Pos{c.line, c.col + 1}
                                                 : (c.line < lastLine ? Pos{c.line + 1, 0} : c);
        removeSelection();
        edited();
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        insertText(u"\n");
    } else if (e->key() == Qt::Key_Left) {
        move(c.col > 0 ? Pos{c.line, c.col - 1}
                       : (c.line > 0 ? Pos{c.line - 1, lineLength(c.line - 1)} : c));
    } else if (e->key() == Qt::Key_Right) {
        move(c.col < lineLength(c.line) ? Pos{c.line, c.col + 1}
                                        : (c.line < lastLine ? Pos{c.line + 1, 0} : c));
    } else if (e->key() == Qt::Key_Up) {
        // Keeps the horizontal place in pixels, not the column, as letters differ in width. On the
        // first line setCursorPosition limits the line to 0 and the cursor stays put.
        move({c.line - 1, colAt(std::max<qsizetype>(0, c.line - 1), xOf(c.line, c.col))});
    } else if (e->key() == Qt::Key_Down) {
        move({c.line + 1, colAt(std::min(lastLine, c.line + 1), xOf(c.line, c.col))});
    } else if (e->key() == Qt::Key_PageUp) {
        // Paging keeps the column number instead, cut to the length of the line reached.
        move({c.line - visibleLines(), c.col});
    } else if (e->key() == Qt::Key_PageDown) {
        move({c.line + visibleLines(), c.col});
    } else if (e->key() == Qt::Key_Home) {
        move(e->modifiers() & Qt::ControlModifier ? Pos{} : Pos{c.line, 0});
    } else if (e->key() == Qt::Key_End) {
        move(e->modifiers() & Qt::ControlModifier ? Pos{lastLine, lineLength(lastLine)}
                                                  : Pos{c.line, lineLength(c.line)});
    } else if (!e->text().isEmpty() && e->text().front().isPrint() &&
               !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(e->text());
    } else {
        // Returns without accepting, so a key not used here can go on to the parent widget.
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
    // Keeps the anchor from the press, so dragging stretches the selection.
    if (e->buttons() & Qt::LeftButton)
        setCursorPosition(posAt(e->position().toPoint()), true);
}

void LogView::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}

void LogView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The page steps and the ranges depend on the viewport's size.
    updateScrollBars();
}

void LogView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    // Line height and character width come from the font, so the ranges change with it.
    if (e->type() == QEvent::FontChange)
        updateScrollBars();
}

void LogView::inputMethodEvent(QInputMethodEvent* e) {
    // Only committed text enters the document; text still being composed is not stored.
    if (!e->commitString().isEmpty())
        insertText(e->commitString());
    e->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        const int lh = fontMetrics().height();
        // The same sums as for the cursor in paintEvent, so the input method's window opens beside
        // it; change both together.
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
