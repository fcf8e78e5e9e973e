#include "app/main_window/heard_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kestavo {

void appendHeardLines(QPlainTextEdit* box, const QStringList& lines) {
    if (lines.isEmpty())
        return;
    QTextDocument* doc = box->document();
    QString text;
    // Start on a line of its own unless the box ends with an empty line.
    if (!doc->lastBlock().text().isEmpty())
        text += u'\n';
    for (const QString& line : lines)
        text += line + u'\n';
    // A cursor of its own: the user's cursor stays where the user is typing.
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

} // namespace kestavo
