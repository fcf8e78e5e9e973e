#include "editor_text.h"

#include <QTextDocument>

namespace kestavo {

QString blockTextWithCrLf(QStringView raw) {
    // Copies the runs between block breaks whole; most of the text is such runs.
    QString out;
    out.reserve(raw.size() + raw.size() / 8 + 2);
    qsizetype start = 0;
    for (;;) {
        const qsizetype sep = raw.indexOf(QChar::ParagraphSeparator, start);
        if (sep < 0)
            break;
        out.append(raw.sliced(start, sep - start));
        out.append(u"\r\n");
        start = sep + 1;
    }
    out.append(raw.sliced(start));
    return out;
}

QString documentTextWithCrLf(const QTextDocument& doc) {
    return blockTextWithCrLf(doc.toRawText());
}

} // namespace kestavo
