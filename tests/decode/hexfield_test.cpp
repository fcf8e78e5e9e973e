#include "decode/hexfield.h"

#include <QString>
#include <gtest/gtest.h>

using kestavo::parseHexField;

struct HexCase {
    const char16_t* text;
    std::int32_t expected;
};

// Names the case in test listings.
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class HexField : public testing::TestWithParam<HexCase> {};

TEST_P(HexField, Reads) {
    const HexCase& c = GetParam();
    EXPECT_EQ(parseHexField(QStringView(c.text)), c.expected)
        << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexField,
    testing::Values(
        // 16-bit reading of one to four digits
        HexCase{u"7FFF", 32767}, HexCase{u"8000", -32768}, HexCase{u"FFFF", -1},
        HexCase{u"0123", 291}, HexCase{u"F", 15}, HexCase{u"ff", 255},
        // prefixes, in either case, passed over once
        HexCase{u"0X8000", -32768}, HexCase{u"&H8000", -32768}, HexCase{u"0xffff", -1},
        HexCase{u"&hFFFF", -1}, HexCase{u"0x1f", 31}, HexCase{u"1f", 31}, HexCase{u"0X1F", 31},
        HexCase{u"0X&H12", 0}, HexCase{u"&H0X12", 0},
        // six digits
        HexCase{u"FFFFFF", 16777215}, HexCase{u"800000", 8388608}, HexCase{u"0004D2", 1234},
        HexCase{u"00012A", 298}, HexCase{u"007FFF", 32767},
        // leading zeros before 8000 to FFFF keep the value itself
        HexCase{u"008000", 32768}, HexCase{u"00FFFF", 65535},
        // 32-bit reading of five to eight digits
        HexCase{u"10000", 65536}, HexCase{u"7FFFFFFF", 2147483647},
        HexCase{u"80000000", -2147483647 - 1}, HexCase{u"FFFFFFFF", -1},
        // more than eight digits do not fit
        HexCase{u"100000000", 0}, HexCase{u"000000001", 0},
        // nothing readable
        HexCase{u"", 0}, HexCase{u"0X", 0}, HexCase{u"&H", 0}, HexCase{u"O", 0}, HexCase{u"O1", 0},
        HexCase{u"G5", 0}, HexCase{u"-1", 0}, HexCase{u"+1", 0}, HexCase{u"GG", 0},
        HexCase{u"\u00A012", 0},
        // digits end at the first other character
        HexCase{u"1O", 1}, HexCase{u"5G", 5}, HexCase{u"1G", 1}, HexCase{u"1\t2", 1},
        HexCase{u"0", 0}, HexCase{u"00", 0},
        // full-width digits are not hexadecimal digits
        HexCase{u"\uFF11", 0}));
