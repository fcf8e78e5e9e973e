#include "app/main_window/input_box.h"

#include "decode/frame_decoder.h"
#include "decode/line_diagnosis.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kestavo {

// Dark red: reads clearly on the box's 240 grey.
const QColor InputBox::kMarkColor(200, 0, 0);

namespace {

bool hasLineLongerThan(QStringView text, qsizetype limit) {
    qsizetype run = 0;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
            run = 0;
        else if (++run > limit)
            return true;
    }
    return false;
}

// The findings of the lines the decoder reads in one block of the box, one a line.
QString blockFindings(const QTextBlock& block) {
    QString text;
    splitAtCrLf(block.text(), [&text](QStringView line) {
        for (const LineFinding& f : diagnoseLine(line)) {
            if (!text.isEmpty())
                text += u'\n';
            text += f.detail;
        }
    });
    return text;
}

bool blockHasFinding(const QTextBlock& block) {
    bool found = false;
    splitAtCrLf(block.text(), [&found](QStringView line) { found = found || hasFinding(line); });
    return found;
}

// A wavy line under one row of text from x0 to x1 about y, as spelling checkers draw them,
// drawn only where it meets `clip` (a row of a huge line may be millions of pixels long).
// Its waves keep their places whatever part is drawn.
void drawWave(QPainter& painter, qreal x0, qreal x1, qreal y, const QRect& clip) {
    constexpr qreal kHalfPeriod = 2.0;
    constexpr qreal kRise = 1.5;
    const qreal skip = std::floor(std::max(0.0, clip.left() - x0) / (2 * kHalfPeriod));
    qreal x = x0 + skip * 2 * kHalfPeriod;
    const qreal end = std::min(x1, static_cast<qreal>(clip.right()) + 2 * kHalfPeriod);
    if (x >= end)
        return;
    QPainterPath path(QPointF(x, y));
    for (qreal sign = -1.0; x < end; x += kHalfPeriod, sign = -sign)
        path.quadTo(x + kHalfPeriod / 2, y + sign * 2 * kRise, x + kHalfPeriod, y);
    painter.drawPath(path);
}

} // namespace

InputBox::InputBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(WidgetWidth);
}

void InputBox::rewrapIfShort() {
    if (lineWrapMode() != NoWrap)
        return;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        if (b.length() > kLongestWrappedLine)
            return;
    setLineWrapMode(WidgetWidth);
}

void InputBox::insertFromMimeData(const QMimeData* source) {
    // Laying out a wrapped line of a million characters takes Qt many seconds; unwrapped it
    // takes a fraction of one.
    if (!source || !source->hasText())
        return QPlainTextEdit::insertFromMimeData(source);
    QString text = source->text();
    // A line separator would show as a new line that the decoder does not see.
    text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    if (lineWrapMode() != NoWrap && hasLineLongerThan(text, kLongestWrappedLine))
        setLineWrapMode(NoWrap);
    // Straight into the document: the default way builds a whole second document of the
    // pasted text first, which doubles the time of a large paste.
    insertPlainText(text);
    ensureCursorVisible();
}

void InputBox::keyPressEvent(QKeyEvent* event) {
    // The keys that insert a line separator (Shift+Enter and its kin on each platform) show a
    // new line that the decoder would not see: the text around it stays one line. They start
    // a new line as Enter does.
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        QKeyEvent enter(event->type(), Qt::Key_Return, event->modifiers() & Qt::KeypadModifier,
                        QStringLiteral("\r"), event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&enter);
        event->setAccepted(enter.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void InputBox::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // Only the lines in view are examined, so a keystroke costs the same however long the
    // text is; the marks follow every edit because every repaint looks again.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kMarkColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    const QRect area = event->rect();
    QTextBlock b = firstVisibleBlock();
    qreal top = blockBoundingGeometry(b).translated(contentOffset()).top();
    for (; b.isValid() && top <= area.bottom(); b = b.next()) {
        const qreal height = blockBoundingRect(b).height();
        const qreal blockTop = top;
        top += height;
        if (!b.isVisible() || blockTop + height < area.top() || !blockHasFinding(b))
            continue;
        const QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QRectF text = line.naturalTextRect().translated(contentOffset().x(), blockTop);
            if (text.width() <= 0 || text.bottom() + 4 < area.top() || text.top() > area.bottom())
                continue;
            drawWave(painter, text.left(), text.right(), text.top() + line.ascent() + 2.0, area);
        }
    }
}

QString InputBox::findingsAt(QPoint viewportPos) const {
    const QTextBlock b = cursorForPosition(viewportPos).block();
    if (!b.isValid())
        return {};
    const QRectF box = blockBoundingGeometry(b).translated(contentOffset());
    if (viewportPos.y() < box.top() || viewportPos.y() >= box.bottom())
        return {};
    return blockFindings(b);
}

bool InputBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = findingsAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const QTextBlock b = cursorForPosition(help->pos()).block();
            const QRect line = blockBoundingGeometry(b).translated(contentOffset()).toRect();
            QToolTip::showText(help->globalPos(), text, viewport(), line);
        }
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

} // namespace kestavo
