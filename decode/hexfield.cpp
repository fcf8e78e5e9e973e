#include "decode/hexfield.h"

#include "decode/uppercase.h"

namespace kestavo {

namespace {

int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

std::int32_t parseHexField(QStringView text) {
    qsizetype pos = 0;
    if (text.size() >= 2) {
        const char16_t first = upperUnit(text[0].unicode());
        const char16_t second = upperUnit(text[1].unicode());
        if ((first == u'0' && second == u'X') || (first == u'&' && second == u'H'))
            pos = 2;
    }

    std::uint32_t value = 0;
    int digits = 0;
    for (; pos < text.size(); ++pos) {
        const int d = hexDigitValue(text[pos].unicode());
        if (d < 0)
            break;
        if (++digits > 8)
            return 0; // too many digits for 32 bits: the reading fails
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }

    if (digits == 0)
        return 0;
    if (digits <= 4)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    // Five to eight digits: a 32-bit two's-complement reading. Leading zeros in front of
    // 8000 to FFFF keep the value itself (32768 to 65535).
    return static_cast<std::int32_t>(value);
}

} // namespace kestavo
