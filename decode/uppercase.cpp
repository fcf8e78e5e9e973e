/*
 * Upper-cases UTF-16 text without changing its length, so an index into the result is also an
 * index into the source line.
 */
#include "decode/uppercase.h"

#include <QChar>

namespace kestavo {

char16_t upperNonAscii(char16_t c) {
    if (QChar::isSurrogate(c))
        return c;
    const char32_t upper = QChar::toUpper(static_cast<char32_t>(c));
    // An upper-case form above U+FFFF would need two units, so such a character stays as it is.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

void appendUpperCased(QStringView line, QString& out) {
    const qsizetype start = out.size();
    out.resize(start + line.size());
    // Taken only after the resize, which may move the buffer.
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + start;
    const char16_t* src = reinterpret_cast<const char16_t*>(line.utf16());
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, src[i + 1]);
            const char32_t upper = QChar::toUpper(cp);
            // U+10428 (D801 DC28) becomes U+10400 (D801 DC00); a result that fits one unit would
            // shorten the text, so the pair is then copied unchanged.
            if (QChar::requiresSurrogates(upper)) {
                dst[i] = QChar::highSurrogate(upper);
                dst[i + 1] = QChar::lowSurrogate(upper);
            } else {
                dst[i] = c;
                dst[i + 1] = src[i + 1];
            }
            ++i;
            continue;
        }
        dst[i] = upperUnit(c);
    }
}

} // namespace kestavo
