// The text of an input box as the decoder reads it.
#pragma once

#include <QString>
#include <QStringView>

class QTextDocument;

namespace kestavo {

/// The raw text of a document's blocks with every block break written as CR LF. Every
/// other character stays as typed (a non-breaking space remains one).
QString blockTextWithCrLf(QStringView rawText);

/// The whole text of a plain-text document, block breaks as CR LF.
QString documentTextWithCrLf(const QTextDocument& doc);

} // namespace kestavo
