/*
 * Shows and edits a text held in text_, painting just the rows in view so that large logs stay
 * quick. Keys, mouse and input methods change the text or cursor through text_, then the scroll
 * ranges are recomputed where needed, the cursor is scrolled into view and the viewport is
 * repainted. xOf() and colAt() convert between columns and pixels for painting, clicking and
 * cursor movement alike, so the two must keep agreeing on how a line is measured.
 */
#include "app/main_window/log_view.h"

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

// Leaves the scrolling to the caller: the ranges grow, but the view does not follow the new text.
void LogView::appendText(QStringView text) {
    if (text.isEmpty())
        return;
    text_.append(text);
    updateScrollBars();
    viewport()->update();
}

void LogView::setPlainText(QStringView text) {
    text_.clear();
    text_.append(text);
    updateScrollBars();
    viewport()->update();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

// Callers may pass a position outside the text, such as line -1 for Up on the first line.
// Scrolling therefore uses the cursor read back from text_, not p.
void LogView::setCursorPosition(Pos p, bool keepAnchor) {
    text_.setCursor(p, keepAnchor);
    ensureCursorVisible();
    viewport()->update();
}

void LogView::selectAll() {
    text_.selectAll();
    viewport()->update();
}

void LogView::insertText(QStringView text) {
    text_.insert(text);
    edited();
}

// Pixels from the start of the line, without margin or scrolling, which callers add. On a long
// line at a pitch of 7, column 5000 is at 35000; the cap at half of INT_MAX leaves room for those
// additions.
int LogView::xOf(qsizetype line, qsizetype col) const {
    if (text_.lineLength(line) > kExactLength)
        return static_cast<int>(
            std::min<qsizetype>(col * fontMetrics().averageCharWidth(), INT_MAX / 2));
    return fontMetrics().horizontalAdvance(text_.lineMid(line, 0, col));
}

qsizetype LogView::colAt(qsizetype line, int x) const {
    const qsizetype length = text_.lineLength(line);
    if (x <= 0)
        return 0;
    if (length > kExactLength) {
        const int w = std::max(1, fontMetrics().averageCharWidth());
        // Rounds to the nearest boundary: with w = 7, x = 10 gives column 1 and x = 11 gives
        // column 2.
        return std::min<qsizetype>(length, (x + w / 2) / w);
    }
    // The boundary nearest to x, by bisection over the prefix widths.
    qsizetype lo = 0;
    qsizetype hi = length;
    while (lo < hi) {
        // Rounding up is what ends the loop: with lo = 3 and hi = 4, rounding down would pick 3
        // again and again.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (xOf(line, mid) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The search ends on the last boundary at or left of x; the next one is taken only when
    // strictly nearer.
    if (lo < length && x - xOf(line, lo) > xOf(line, lo + 1) - x)
        ++lo;
    return lo;
}

LogView::Pos LogView::posAt(const QPoint& point) const {
    const int lh = std::max(1, fontMetrics().height());
    // A point above the viewport counts as its top row, while one below it gives later lines, so
    // dragging downwards scrolls on.
    const qsizetype line = verticalScrollBar()->value() + std::max(0, point.y()) / lh;
    Pos p = text_.clamp({line, 0});
    // Measured on the clamped line, since a click below the text would otherwise name a line that
    // does not exist.
    p.col = colAt(p.line, point.x() + horizontalScrollBar()->value() - kMargin);
    return p;
}

int LogView::visibleLines() const {
    // Counts whole rows only: a height of 100 with rows of 15 gives 6. The minimum of 1 keeps
    // paging and scrolling moving in a tiny window.
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
}

void LogView::updateScrollBars() {
    const int visible = visibleLines();
    const qsizetype maxTop = std::max<qsizetype>(0, lineCount() - visible);
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(maxTop, INT_MAX)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // An estimate that avoids measuring each line, with a quarter added for wide characters. 80
    // characters at 7 pixels give 700, plus 6 for the margins. Wide text can still exceed it,
    // which ensureCursorVisible() makes up for.
    const qsizetype width =
        text_.longestLine() * fontMetrics().averageCharWidth() * 5 / 4 + 2 * kMargin;
    const qsizetype hmax = std::max<qsizetype>(0, width - viewport()->width());
    horizontalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(hmax, INT_MAX / 2)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

void LogView::ensureCursorVisible() {
    const Pos cursor = text_.cursor();
    QScrollBar* v = verticalScrollBar();
    const int visible = visibleLines();
    if (cursor.line < v->value())
        v->setValue(static_cast<int>(cursor.line));
    else if (cursor.line >= v->value() + visible)
        v->setValue(static_cast<int>(cursor.line - visible + 1));
    QScrollBar* h = horizontalScrollBar();
    const int x = xOf(cursor.line, cursor.col) + kMargin;
    // Sideways the view jumps, leaving the cursor a third of the width from the left edge, or two
    // thirds when moving right, so that typing does not scroll at each character.
    if (x < h->value())
        h->setValue(std::max(0, x - viewport()->width() / 3));
    else if (x > h->value() + viewport()->width() - kMargin) {
        // setValue() is limited to the maximum, so a cursor beyond the estimated width would stay
        // out of sight. The next updateScrollBars() puts the estimate back.
        if (x > h->maximum() + viewport()->width())
            h->setMaximum(x);
        h->setValue(x - viewport()->width() * 2 / 3);
    }
}

void LogView::edited() {
    // The ranges come first: a cursor on a newly added last line could not be scrolled to within
    // the old range.
    updateScrollBars();
    ensureCursorVisible();
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QFontMetrics fm = fontMetrics();
    const int lh = std::max(1, fm.height());
    const qsizetype first = verticalScrollBar()->value();
    // One row more than fits whole, to fill the partly visible strip at the bottom.
    const qsizetype last = std::min<qsizetype>(lineCount() - 1, first + visibleLines());
    const int dx = kMargin - horizontalScrollBar()->value();
    const int width = viewport()->width();
    const Pos a = text_.selectionStart();
    const Pos b = text_.selectionEnd();
    const Pos cursor = text_.cursor();
    const QPalette& pal = palette();

    for (qsizetype i = first; i <= last; ++i) {
        const int y = static_cast<int>(i - first) * lh;
        const qsizetype length = text_.lineLength(i);
        const bool selected = text_.hasSelection() && i >= a.line && i <= b.line;
        // The first and last selected lines are cut at the selection's ends; lines between them
        // are covered from 0 to their length.
        const qsizetype s0 = selected && i == a.line ? a.col : 0;
        const qsizetype s1 = selected && i == b.line ? b.col : length;
        if (selected) {
            const int x0 = xOf(i, s0);
            // Where the selection runs on to the next line, the highlight extends one character
            // further to show the selected line break. This also makes an empty selected line
            // visible.
            const int x1 = i == b.line ? xOf(i, s1) : xOf(i, length) + fm.averageCharWidth();
            p.fillRect(QRect(dx + x0, y, x1 - x0, lh), pal.color(QPalette::Highlight));
        }
        p.setPen(pal.color(QPalette::Text));
        if (length <= kExactLength) {
            p.drawText(QPoint(dx, y + fm.ascent()), text_.line(i));
            // The selected part is painted over the ordinary text, and skipped when only the line
            // break is selected.
            if (selected && s1 > s0) {
                // Selected text in the highlight's own colour.
                p.setPen(pal.color(QPalette::HighlightedText));
                p.drawText(QPoint(dx + xOf(i, s0), y + fm.ascent()), text_.lineMid(i, s0, s1 - s0));
            }
        } else {
            // Draw only what lies in view, one character at a time at an even pitch.
            const int w = std::max(1, fm.averageCharWidth());
            // Scrolled by 703 with w = 7, dx is -700 and drawing starts at character 100. In a
            // width of 350 it stops before 152, the 2 extra covering characters cut at the edges.
            const qsizetype c0 = std::max<qsizetype>(0, -dx / w);
            const qsizetype c1 = std::min<qsizetype>(length, c0 + width / w + 2);
            for (qsizetype c = c0; c < c1; ++c)
                p.drawText(QPoint(dx + static_cast<int>(c * w), y + fm.ascent()),
                           QString(text_.charAt(i, c)));
        }
    }
    if (hasFocus() && cursor.line >= first && cursor.line <= last) {
        const int x = dx + xOf(cursor.line, cursor.col);
        const int y = static_cast<int>(cursor.line - first) * lh;
        p.fillRect(QRect(x, y, 1, lh), pal.color(QPalette::Text));
    }
}

void LogView::keyPressEvent(QKeyEvent* e) {
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // With Shift held the anchor stays, so each movement key also extends the selection.
    auto move = [&](Pos to) { setCursorPosition(to, shift); };
    const Pos c = text_.cursor();
    const qsizetype lastLine = lineCount() - 1;

    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (e->matches(QKeySequence::Copy)) {
        if (text_.hasSelection())
            QApplication::clipboard()->setText(selectedText());
    } else if (e->matches(QKeySequence::Cut)) {
        if (text_.hasSelection()) {
            QApplication::clipboard()->setText(selectedText());
            text_.removeSelection();
            edited();
        }
    } else if (e->matches(QKeySequence::Paste)) {
        insertText(QApplication::clipboard()->text());
    } else if (e->key() == Qt::Key_Backspace) {
        text_.removeBackward();
        edited();
    } else if (e->key() == Qt::Key_Delete) {
        text_.removeForward();
        edited();
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        insertText(u"\n");
    } else if (e->key() == Qt::Key_Left) {
        move(text_.before(c));
    } else if (e->key() == Qt::Key_Right) {
        move(text_.after(c));
    } else if (e->key() == Qt::Key_Up) {
        // Keeps the pixel position rather than the column number. It is measured afresh at each
        // press, so passing through a short line loses the original position. The limit to 0
        // serves only colAt(), which needs an existing line.
        move({c.line - 1, colAt(std::max<qsizetype>(0, c.line - 1), xOf(c.line, c.col))});
    } else if (e->key() == Qt::Key_Down) {
        move({c.line + 1, colAt(std::min(lastLine, c.line + 1), xOf(c.line, c.col))});
    } else if (e->key() == Qt::Key_PageUp) {
        // Paging keeps the column number, unlike Up and Down.
        move({c.line - visibleLines(), c.col});
    } else if (e->key() == Qt::Key_PageDown) {
        move({c.line + visibleLines(), c.col});
    } else if (e->key() == Qt::Key_Home) {
        move(e->modifiers() & Qt::ControlModifier ? Pos{} : Pos{c.line, 0});
    } else if (e->key() == Qt::Key_End) {
        move(e->modifiers() & Qt::ControlModifier ? text_.end()
                                                  : Pos{c.line, text_.lineLength(c.line)});
    } else if (!e->text().isEmpty() && e->text().front().isPrint() &&
               !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(e->text());
    } else {
        // Returns before accept(), so the base class decides whether an unused key goes on to the
        // parent.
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
    // Both ranges and the page steps depend on the viewport's size.
    updateScrollBars();
}

void LogView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        updateScrollBars();
}

void LogView::inputMethodEvent(QInputMethodEvent* e) {
    // Only committed text is inserted; text still being composed is not shown here.
    if (!e->commitString().isEmpty())
        insertText(e->commitString());
    e->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        const int lh = fontMetrics().height();
        const Pos cursor = text_.cursor();
        // The same sum as for the cursor bar in paintEvent(), so the input method's window opens
        // beside it.
        const int x = kMargin - horizontalScrollBar()->value() + xOf(cursor.line, cursor.col);
        const int y = static_cast<int>(cursor.line - verticalScrollBar()->value()) * lh;
        return QRect(x, y, 1, lh);
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

void LogView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // The cursor bar is painted only with focus, so gaining or losing focus needs a repaint.
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

} // namespace kestavo
