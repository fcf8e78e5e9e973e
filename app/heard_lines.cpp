#include "app/heard_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kestavo {

void appendHeardLines(QPlainTextEdit* box, const QStringList& lines) {
    if (lines.isEmpty())
        return;
    QTextDocument* doc = box->document();
    QString text = lines.join(QChar(u'\n'));
    // Start on a line of its own unless the box ends with an empty line.
    if (!doc->lastBlock().text().isEmpty())
        text.prepend(QChar(u'\n'));
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

} // namespace kestavo
