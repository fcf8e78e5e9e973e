// The hex field parser: never fails, and its result lies in the range its digits allow.
#include "fuzz/fuzz_util.h"
#include "decode/hexfield.h"

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

// The -1 for any other character is what ends the digit loop below, so it must stay distinct from
// the digit values 0 to 15.
int asciiHex(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

char16_t asciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = utf16(data, size);
    const std::int32_t r = parseHexField(text);

    qsizetype pos = 0;
    // A prefix of 0x or &H in either case is skipped, not counted as digits, so a bare "0x" has no
    // digits and must give 0.
    if (text.size() >= 2) {
        const char16_t a = asciiUpper(text[0].unicode());
        const char16_t b = asciiUpper(text[1].unicode());
        if ((a == u'0' && b == u'X') || (a == u'&' && b == u'H'))
            pos = 2;
    }
    // Digits are read up to the first character that is not one, so "1G" gives 1. The mask keeps
    // the last nine digits; longer runs are judged by their count alone.
    std::uint64_t value = 0;
    int digits = 0;
    for (; pos < text.size() && asciiHex(text[pos].unicode()) >= 0; ++pos, ++digits)
        value = (value << 4 | static_cast<std::uint64_t>(asciiHex(text[pos].unicode()))) &
                0xFFFFFFFFFull;

    // The digit count decides the sign, leading zeros included: "FFFF" is -1 as 16 bits, but
    // "0FFFF" has five digits and is 65535. "FFFFFFFF" is -1 again as 32 bits.
    if (digits == 0 || digits > 8)
        require(r == 0, "no digits, or too many, give 0");
    else if (digits <= 4)
        require(r == static_cast<std::int16_t>(value), "one to four digits read as 16 bits");
    else
        require(r == static_cast<std::int32_t>(static_cast<std::uint32_t>(value)),
                "five to eight digits read as 32 bits");

    // The widths the decoder uses.
    if (text.size() == 1)
        require(r >= 0 && r <= 15, "a one-character field gives 0 to 15");
    if (text.size() == 2)
        require(r >= 0 && r <= 255, "a two-character field gives 0 to 255");
    if (text.size() == 4)
        require(r >= -32768 && r <= 32767, "a four-character field fits 16 bits");
    // The top is "FFFFFF", 16777215. The negative end comes from a prefix with four digits:
    // "0x8000" reads as 16 bits and gives -32768.
    if (text.size() == 6)
        require(r >= -32768 && r <= 16777215, "a six-character field fits 24 bits");
    return 0;
}
