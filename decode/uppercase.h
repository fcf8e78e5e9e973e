// Upper-casing that maps every UTF-16 code unit to exactly one code unit.
#pragma once

#include <QString>
#include <QStringView>

namespace kestavo {

/// Simple upper-case mapping of a non-ASCII code unit (surrogates are left as they are).
char16_t upperNonAscii(char16_t c);

/// Upper-cases one code unit: a to z become A to Z, other letters take their simple
/// upper-case mapping where it stays within one code unit.
inline char16_t upperUnit(char16_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return upperNonAscii(c);
}

/// Appends the upper-cased form of a line to out. Its length equals the line's: surrogate
/// pairs are mapped as one character and only when the result is again a pair.
void appendUpperCased(QStringView line, QString& out);

} // namespace kestavo
