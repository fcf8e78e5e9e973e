// The line examiner: damaged lines and what it finds in them; lines it must leave alone.
#include "decode/line_diagnosis.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kestavo;

namespace {

constexpr auto AS2 = ChannelGroup::AS2;
constexpr auto AS3 = ChannelGroup::AS3;
constexpr auto AS4 = ChannelGroup::AS4;
constexpr auto AS5 = ChannelGroup::AS5;

struct Expected {
    ChannelGroup kind;
    const char* problem;
    qsizetype column;
    const char16_t* detail;
};

struct DiagnosisCase {
    const char16_t* line;
    std::vector<Expected> findings;
};

void PrintTo(const DiagnosisCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.line).toStdString() << '"';
}

class LineDiagnosis : public testing::TestWithParam<DiagnosisCase> {};

} // namespace

TEST_P(LineDiagnosis, Finds) {
    const DiagnosisCase& c = GetParam();
    const std::vector<LineFinding> found = diagnoseLine(QStringView(c.line));
    EXPECT_EQ(hasFinding(QStringView(c.line)), !c.findings.empty());
    ASSERT_EQ(found.size(), c.findings.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Expected& want = c.findings[i];
        EXPECT_EQ(found[i].kind, want.kind) << i;
        EXPECT_STREQ(problemCode(found[i].problem), want.problem) << i;
        EXPECT_EQ(found[i].column, want.column) << i;
        EXPECT_EQ(found[i].detail.toStdString(), QString::fromUtf16(want.detail).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Length, LineDiagnosis,
    testing::Values(
        DiagnosisCase{u"AS4 1A 33 66 4C 0F 20 05 40 2B 10 95",
                      {{AS4, "length", 1, u"AS4 frame has 25 of 26 characters"}}},
        DiagnosisCase{u"AS2 00 01 2A 0 0123 8F 00",
                      {{AS2, "length", 1, u"AS2 frame has 18 characters, 1 more than its 17"}}},
        // blanks before the tag move its column but do not count
        DiagnosisCase{u"  as3 1 0 1 1 8C",
                      {{AS3, "length", 3, u"AS3 frame has 9 of 10 characters"}}},
        DiagnosisCase{u"AS5", {{AS5, "length", 1, u"AS5 frame has 3 of 18 characters"}}},
        DiagnosisCase{u"AS2 00 01 2A 0 0123\t8F 0",
                      {{AS2, "length", 1,
                        u"AS2 frame has 18 characters, 1 more than its 17 (white space other "
                        u"than a blank counts)"}}},
        DiagnosisCase{u"AS2 00 01 2A 0 0123\u00A08F 0",
                      {{AS2, "length", 1,
                        u"AS2 frame has 18 characters, 1 more than its 17 (white space other "
                        u"than a blank counts)"}}},
        // a tag alone is enough, however long the rest
        DiagnosisCase{u"as5 hello there, this is not a frame at all",
                      {{AS5, "length", 1, u"AS5 frame has 34 characters, 16 more than its 18"}}}));

INSTANTIATE_TEST_SUITE_P(
    NotHex, LineDiagnosis,
    testing::Values(
        DiagnosisCase{u"AS2 00 01 2A 0 O123 8F 0",
                      {{AS2, "not-hex", 16,
                        u"field 3 'O123': 'O' is not a hex digit, read as 0 (probably 0)"}}},
        // the cut numbers that are not hex digits, and the letter I
        DiagnosisCase{
            u"AS3 T 0 1 1 8C 0",
            {{AS3, "not-hex", 5, u"field 1 'T': 'T' is not a hex digit, read as 0 (probably 0)"}}},
        DiagnosisCase{
            u"as3 1 0 1 1 8c i",
            {{AS3, "not-hex", 16, u"field 6 'I': 'I' is not a hex digit, read as 0 (probably 1)"}}},
        DiagnosisCase{
            u"AS4 1U 33 66 4C 0F 20 05 40 2B 10 95 0",
            {{AS4, "not-hex", 6, u"field 1 '1U': 'U' is not a hex digit, read as 1 (probably 2)"}}},
        DiagnosisCase{
            u"AS5 9V C8 80 7A 99 0 1F2E",
            {{AS5, "not-hex", 6, u"field 1 '9V': 'V' is not a hex digit, read as 9 (probably 3)"}}},
        DiagnosisCase{u"as2 00 0n 2a 0 0123 8f 0",
                      {{AS2, "not-hex", 9,
                        u"field 1 '000N2A': 'N' is not a hex digit, read as 0 (probably 9)"}}},
        // no likely digit; a field read past a prefix is still damaged copy
        DiagnosisCase{u"AS2 00 01 2A 0 0123 GG 0",
                      {{AS2, "not-hex", 21, u"field 4 'GG': 'G' is not a hex digit, read as 0"}}},
        DiagnosisCase{
            u"AS2 0X 01 2A 0 0123 8F 0",
            {{AS2, "not-hex", 6, u"field 1 '0X012A': 'X' is not a hex digit, read as 298"}}},
        // white space that counts, named since it does not show
        DiagnosisCase{
            u"AS3 1 0\t1 8C 0",
            {{AS3, "not-hex", 8, u"field 3 '\u00B7': a tab is not a hex digit, read as 0"}}},
        // a '%' in a field is shown as it stands
        DiagnosisCase{u"AS3 % 0 1 1 8C 0",
                      {{AS3, "not-hex", 5, u"field 1 '%': '%' is not a hex digit, read as 0"}}},
        // one finding per damaged field, in field order, at its first bad character
        DiagnosisCase{
            u"AS4 1A 33 66 4C 0F 2O 05 40 2B 10 OO 0",
            {{AS4, "not-hex", 21, u"field 6 '2O': 'O' is not a hex digit, read as 2 (probably 0)"},
             {AS4, "not-hex", 35,
              u"field 11 'OO': 'O' is not a hex digit, read as 0 (probably 0)"}}}));

INSTANTIATE_TEST_SUITE_P(
    Tag, LineDiagnosis,
    testing::Values(DiagnosisCase{u"A52 00 01 2A 0 0123 8F 0",
                                  {{AS2, "tag", 2, u"looks like an AS2 frame, tag reads A52"}}},
                    DiagnosisCase{u"at3 1 0 1 1 8C 0",
                                  {{AS3, "tag", 2, u"looks like an AS3 frame, tag reads AT3"}}},
                    DiagnosisCase{u"5S4 1A 33 66 4C 0F 20 05 40 2B 10 95 0",
                                  {{AS4, "tag", 1, u"looks like an AS4 frame, tag reads 5S4"}}},
                    // the unread end of an AS5 frame may hold anything
                    DiagnosisCase{u" AS6 91 C8 80 7A 99 0 ZZZZ",
                                  {{AS5, "tag", 4, u"looks like an AS5 frame, tag reads AS6"}}}));

INSTANTIATE_TEST_SUITE_P(
    NoFinding, LineDiagnosis,
    testing::Values(DiagnosisCase{u"as2 00 04 d2 1 0a1e 9b 1", {}},
                    DiagnosisCase{u"AS3 1 0 1 1 8C 0", {}},
                    DiagnosisCase{u"AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0", {}},
                    DiagnosisCase{u"AS5 91 C8 80 7A 99 0 1F2E", {}},
                    DiagnosisCase{u"AS5 91 C8 80 7A 99 0 ZZZZ", {}}, DiagnosisCase{u"", {}},
                    DiagnosisCase{u"   ", {}}, DiagnosisCase{u"as1 hello world", {}},
                    DiagnosisCase{u"AS1 0001 2A 0 0123 8F 0", {}},
                    // a blank before AS1 keeps a line out of the log, but it is no damaged frame
                    DiagnosisCase{u" AS1 00 01 2A 0 0123 8F 0", {}},
                    DiagnosisCase{u"noise qsb ee ee 5nn tu", {}},
                    // hex of a frame's length without anything like its tag
                    DiagnosisCase{u"0123456789", {}},
                    DiagnosisCase{u"AB2 00 01 2A 0 0123 8F 0 1", {}},
                    // a near tag on damaged digits is too far from a frame to name one
                    DiagnosisCase{u"A52 00 01 2A 0 O123 8F 0", {}},
                    DiagnosisCase{u"A53 00 01 2A 0 0123 8F 0", {}}));
