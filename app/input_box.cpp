#include "input_box.h"

#include <QMimeData>
#include <QTextBlock>

namespace kestavo {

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
    if (lineWrapMode() != NoWrap && source && source->hasText() &&
        hasLineLongerThan(source->text(), kLongestWrappedLine))
        setLineWrapMode(NoWrap);
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace kestavo
