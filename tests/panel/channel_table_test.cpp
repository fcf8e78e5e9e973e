#include "panel/table/channel_table.h"

#include <gtest/gtest.h>

using namespace kestavo;

namespace {

struct FormatCase {
    DisplayKind kind;
    double value;
    const char* text;
};

// Names the case in test listings.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << static_cast<int>(c.kind) << ' ' << c.value;
}

class FormatValue : public testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(FormatValue, WithDecimalPoint) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatChannelValue(c.kind, c.value), QString(c.text)) << c.value;
}

using D = DisplayKind;

INSTANTIATE_TEST_SUITE_P(
    Rules, FormatValue,
    testing::Values(
        FormatCase{D::Count, 298, "298"}, FormatCase{D::Count, 16777215, "16777215"},
        FormatCase{D::Count, -32768, "-32768"}, FormatCase{D::Count, 2.5, "2"},
        FormatCase{D::Count, 3.5, "4"}, FormatCase{D::Count, 0, "0"},
        FormatCase{D::ChargeFlag, 0, "CHARG"}, FormatCase{D::ChargeFlag, 2, "DISCHARG"},
        FormatCase{D::ChargeFlag, -1, "DISCHARG"}, FormatCase{D::ChargeFlag, 0.4, "CHARG"},
        FormatCase{D::ModeFlag, 0, "NORM"}, FormatCase{D::ModeFlag, -1, "HIBERNAT"},
        FormatCase{D::OnOffFlag, 0, "OFF"}, FormatCase{D::OnOffFlag, 2, "ON"},
        FormatCase{D::HoursMinutes, 291, "1h35m"}, FormatCase{D::HoursMinutes, 5, "0h5m"},
        FormatCase{D::HoursMinutes, 316, "1h60m"}, FormatCase{D::HoursMinutes, 32767, "127h255m"},
        FormatCase{D::HoursMinutes, -1, "-1h255m"}, FormatCase{D::HoursMinutes, -256, "-1h0m"},
        FormatCase{D::HoursMinutes, -32768, "-128h0m"}, FormatCase{D::HoursMinutes, 0, "0h0m"},
        FormatCase{D::TwoDecimals, 3.91, "3.91"}, FormatCase{D::TwoDecimals, 2.909, "2.91"},
        FormatCase{D::TwoDecimals, 0, "0.00"},
        FormatCase{D::TwoDecimals, 19.607843137254903, "19.61"},
        FormatCase{D::TwoDecimals, 1234.5, "1234.50"}, FormatCase{D::TwoDecimals, -5.234, "-5.23"},
        FormatCase{D::TwoDecimals, 1234567.891, "1234567.89"},
        FormatCase{D::TwoDecimals, -0.001, "0.00"}, FormatCase{D::TwoDecimals, 3.994, "3.99"}));

TEST(FormatValue, DecimalSeparatorIsTheCallers) {
    EXPECT_EQ(formatChannelValue(D::TwoDecimals, 3.91, u","), "3,91");
    EXPECT_EQ(formatChannelValue(D::TwoDecimals, 1234.5, u","), "1234,50");
    EXPECT_EQ(formatChannelValue(D::Count, 1234, u","), "1234");
}

TEST(FormatValue, ValuesThatCannotBeShownGiveNothing) {
    EXPECT_FALSE(formatChannelValue(D::Count, 3e9));
    EXPECT_FALSE(formatChannelValue(D::ModeFlag, std::nan("")));
    EXPECT_FALSE(formatChannelValue(D::TwoDecimals, INFINITY));
    EXPECT_EQ(formatChannelValue(D::TwoDecimals, 1e300)->size(), 304);
}

TEST(ChannelTable, UnitsAndGroups) {
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelInfo& info = ChannelTable[ch];
        EXPECT_EQ(info.group, groupOf(ch)) << ch;
        const char* expected = "";
        if (ch == 3 || ch == 9 || ch == 21 || ch == 23 || ch == 24)
            expected = "V";
        else if (ch >= 11 && ch <= 20)
            expected = "mA";
        else if (ch >= 25 && ch <= 27)
            expected = "C";
        EXPECT_STREQ(info.unit, expected) << ch;
    }
}

TEST(ChartTitle, CaptionAndUnit) {
    EXPECT_EQ(chartTitle(u"Battery Volt", u"V"), "Battery Volt [V]");
    EXPECT_EQ(chartTitle(u"RX Curr  ", u"mA"), "RX Curr [mA]");
    EXPECT_EQ(chartTitle(u"CW count", u""), "CW count");
    EXPECT_EQ(chartTitle(u"Satellite Mode", u""), "Satellite Mode");
}
