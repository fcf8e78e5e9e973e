#include "app/input_box.h"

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
    if (!source || !source->hasText())
        return QPlainTextEdit::insertFromMimeData(source);
    const QString text = source->text();
    if (lineWrapMode() != NoWrap && hasLineLongerThan(text, kLongestWrappedLine))
        setLineWrapMode(NoWrap);
    // Straight into the document: the default way builds a whole second document of the
    // pasted text first, which doubles the time of a large paste.
    insertPlainText(text);
    ensureCursorVisible();
}

} // namespace kestavo
