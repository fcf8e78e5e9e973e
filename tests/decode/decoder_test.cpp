/*
 * Feeds received text to the decoder and checks what it leaves behind: the frames counted and
 * stored per channel group, and the log of AS1 lines. Blanks are dropped from a line and its
 * letters upper-cased; a known tag with the exact length then makes it a frame, whose hex fields
 * become channel values. Both decodePass and decodeBlockText add to the store and log they are
 * given, so results build up over the runs of one Pass.
 */
#include "decode/frame_decoder.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kestavo;

namespace {

struct Pass {
    TelemetryStore store;
    QString log;
    void run(const QString& text) { decodePass(text, store, log); }
    std::int64_t count(ChannelGroup g) const { return store.storeOf(g).frameCount(); }
    // Slots count from 1 in order of arrival. Channels count from 0 across the groups: AS2 has 0
    // to 4, AS3 5 to 10, AS4 11 to 22 and AS5 23 to 28.
    double value(ChannelGroup g, int slot, int ch) const {
        return *store.storeOf(g).valueAt(slot, ch);
    }
};

// Exact doubles of the conversions, worked out independently with the same operation order.
struct ValueCase {
    const char16_t* line;
    ChannelGroup group;
    int channel;
    double expected;
};

// Names the case in test listings.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << QString::fromUtf16(c.line).toStdString() << " ch " << c.channel;
}

class StoredValue : public testing::TestWithParam<ValueCase> {};

} // namespace

TEST_P(StoredValue, StoresTheExactDouble) {
    const ValueCase& c = GetParam();
    Pass p;
    p.run(QString::fromUtf16(c.line));
    ASSERT_EQ(p.count(c.group), 1);
    // Bit for bit, not approximately.
    EXPECT_EQ(p.value(c.group, 1, c.channel), c.expected) << "channel " << c.channel;
}

constexpr auto AS2 = ChannelGroup::AS2;
constexpr auto AS3 = ChannelGroup::AS3;
constexpr auto AS4 = ChannelGroup::AS4;
constexpr auto AS5 = ChannelGroup::AS5;
constexpr const char16_t* kAs2 = u"as2 00 04 d2 1 0a1e 9b 1";
constexpr const char16_t* kAs3 = u"AS3 1 0 1 1 8C 0";
constexpr const char16_t* kAs4 = u"AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0";
constexpr const char16_t* kAs5 = u"AS5 91 C8 80 7A 99 0 1F2E";

// Hexadecimal floating literals name one double exactly. In kAs2 the first three pairs join to
// 0004D2, which is 1234. Four-digit fields are signed, so 8000 reads -32768, while the six digits
// FFFFFF stay positive. Reading stops at the first character that is not hex, so 1G gives 1, and a
// prefix is passed over, so 0X1F gives 31. GG reads as 0, yet channel 3 then holds about 2.909,
// because the battery conversion does not map 0 to 0.
INSTANTIATE_TEST_SUITE_P(
    SampleFrames, StoredValue,
    testing::Values(ValueCase{kAs2, AS2, 0, 1234}, ValueCase{kAs2, AS2, 1, 1},
                    ValueCase{kAs2, AS2, 2, 2590}, ValueCase{kAs2, AS2, 3, 0x1.ff3b645a1cac1p+1},
                    ValueCase{kAs2, AS2, 4, 1}, ValueCase{kAs3, AS3, 5, 1},
                    ValueCase{kAs3, AS3, 6, 0}, ValueCase{kAs3, AS3, 7, 1},
                    ValueCase{kAs3, AS3, 8, 1}, ValueCase{kAs3, AS3, 9, 0x1.f1cac083126eap+1},
                    ValueCase{kAs3, AS3, 10, 0}, ValueCase{kAs4, AS4, 11, 0x1.97d7d7d7d7d7dp+6},
                    ValueCase{kAs4, AS4, 12, 200.0}, ValueCase{kAs4, AS4, 13, 0x1.0aaaaaaaaaaabp+7},
                    ValueCase{kAs4, AS4, 14, 0x1.2a0a0a0a0a0a1p+7},
                    ValueCase{kAs4, AS4, 15, 0x1.d696969696969p+5},
                    ValueCase{kAs4, AS4, 16, 0x1.f5f5f5f5f5f5fp+7},
                    ValueCase{kAs4, AS4, 17, 0x1.39b9b9b9b9b9cp+4},
                    ValueCase{kAs4, AS4, 18, 0x1.4ea3f94ea3f95p+8},
                    ValueCase{kAs4, AS4, 19, 0x1.036d45e36d45ep+8},
                    ValueCase{kAs4, AS4, 20, 0x1.39b9b9b9b9b9bp+6},
                    ValueCase{kAs4, AS4, 21, 0x1.f9db22d0e5604p+1}, ValueCase{kAs4, AS4, 22, 0},
                    ValueCase{kAs5, AS5, 23, 0x1.f645a1cac0832p+1},
                    ValueCase{kAs5, AS5, 24, 0x1.a24cf7a24cf79p+2},
                    ValueCase{kAs5, AS5, 25, 0x1.081a54c69f080p+4},
                    ValueCase{kAs5, AS5, 26, 0x1.3089e6a800640p+4},
                    ValueCase{kAs5, AS5, 27, 0x1.7b86256e22800p+2}, ValueCase{kAs5, AS5, 28, 0},
                    // The README's example frame; a battery field that is not hex reads 0
                    ValueCase{u"AS2 00 01 2A 0 0123 8F 0", AS2, 3, 3.91},
                    ValueCase{u"AS2 000000 0 0000 GG 0", AS2, 3, 0x1.745a1cac08313p+1},
                    ValueCase{u"AS2 000000 0 8000 1G 0", AS2, 2, -32768},
                    ValueCase{u"AS2 000000 0 FFFF 1G 0", AS2, 2, -1},
                    ValueCase{u"AS2 000000 0 0X1F 00 0", AS2, 2, 31},
                    ValueCase{u"AS2 FFFFFF 0 0000 00 0", AS2, 0, 16777215}));

TEST(Conversion, FollowsTheWrittenOperationOrder) {
    // Each of these differs in its last bit from a "simplified" formula.
    EXPECT_EQ(*convertField(Conversion::CurrentDiv3, 3), 3.9215686274509807);
    // One division by 765 rounds once and lands on a different double, so merging the steps of the
    // formula fails here. EXPECT_DOUBLE_EQ would accept both, as it allows 4 units in the last
    // place.
    EXPECT_NE(*convertField(Conversion::CurrentDiv3, 3), 3000 / 765.0);
    EXPECT_EQ(*convertField(Conversion::DoubledCurrentDiv1_3, 13), 78.4313725490196);
    EXPECT_EQ(*convertField(Conversion::Bus, 11), 0.3594771241830066);
    EXPECT_EQ(*convertField(Conversion::Temperature, 0), 69.5282556952011);
    EXPECT_EQ(*convertField(Conversion::Temperature, 255), -38.024108380663165);
}

// A product that does not fit 32 bits gives an empty result instead of a wrapped number. With the
// factor 1000, 3,000,000 becomes 3,000,000,000, above the limit of 2,147,483,647, while 2,000,000
// becomes 2,000,000,000 and passes.
TEST(Conversion, IntegerOverflowFails) {
    EXPECT_FALSE(convertField(Conversion::Current, 3000000));
    EXPECT_FALSE(convertField(Conversion::DoubledCurrentDiv1_5, 1500000));
    EXPECT_FALSE(convertField(Conversion::Battery, -2147483647 - 1));
    EXPECT_FALSE(convertField(Conversion::Temperature, 500000000));
    EXPECT_TRUE(convertField(Conversion::Current, 2000000));
}

TEST(DecodePass, EmptyTextChangesNothing) {
    Pass p;
    p.log = "kept";
    p.run("");
    EXPECT_EQ(p.log, "kept");
    for (ChannelGroup g : kAllGroups)
        EXPECT_EQ(p.count(g), 0);
}

// Without blanks the sample frame has 17 characters: a tag of 3 and fields of 6, 1, 4, 2 and 1.
// Only the plain space is dropped, so a tab or a stray CR makes 18, and two frames joined by a
// bare LF make 35. The last case has 16 characters and one that takes two UTF-16 units; counting
// code points would give 17 and accept it.
TEST(DecodePass, LineRules) {
    const struct {
        const char16_t* text;
        std::int64_t as2;
        const char* why;
    } cases[] = {
        {u"AS2 00 01 2A 0 0123 8F 0", 1, "text without CR LF is one line"},
        {u"AS2 00 01 2A 0 0123 8F 0\r\n", 1, "empty last line matches nothing"},
        {u"\r\nAS2 00 01 2A 0 0123 8F 0\r\n\r\n", 1, "empty lines around"},
        {u"AS2 00 01 2A 0 0123 8F 0\nAS2 00 01 2A 0 0123 8F 0", 0, "bare LF joins lines"},
        {u"AS2 00 01 2A 0 0123 8F 0\r", 0, "bare CR counts as a character"},
        {u"AS2 00 01 2A 0 0123\t8F 0", 0, "a tab is one character too many"},
        {u"AS2 00 01 2A 0 0123\u00A08F 0", 0, "a non-breaking space is a character"},
        {u"   AS2 00 01 2A 0 0123 8F 0   ", 1, "blanks before the tag are harmless"},
        {u"A S 2 0 0 0 1 2 A 0 0 1 2 3 8 F 0", 1, "blanks anywhere"},
        {u"as2 00 01 2a 0 0123 8f 0", 1, "lower case"},
        {u"a\u017F2 00 01 2a 0 0123 8f 0", 1, "long s upper-cases to S"},
        {u"AS2 00 01 2A 0 0123 8F", 0, "16 characters"},
        {u"AS2 00 01 2A 0 0123 8F 00", 0, "18 characters"},
        {u"AS2 00 01 2A 0 0123 8F 0\r\nAS2 00 01 2A 0 0123 8F 0", 2, "two frames"},
        {u"AS2 00 01 2A 0 0123 8F \U0001F600", 0, "a character beyond the BMP is two units"},
    };
    for (const auto& c : cases) {
        Pass p;
        p.run(QString::fromUtf16(c.text));
        EXPECT_EQ(p.count(AS2), c.as2) << c.why;
        EXPECT_TRUE(p.log.isEmpty()) << c.why;
    }
}

// The unread characters still count towards the AS5 length of 18. The tab counts as one, so both
// endings are four characters long.
TEST(DecodePass, As5LastFourCharactersAreNotRead) {
    Pass p;
    p.run("AS5 91 C8 80 7A 99 0 ZZ\tZ\r\nAS5 91 C8 80 7A 99 0 1F2E");
    ASSERT_EQ(p.count(AS5), 2);
    for (int ch = 23; ch <= 28; ++ch)
        EXPECT_EQ(p.value(AS5, 1, ch), p.value(AS5, 2, ch));
}

// A line is logged only if AS1 stands at its very start, so the blank before the first one keeps
// it out. Upper-casing maps one character to one: the sharp s stays, where full case mapping would
// write SS, and a letter stored as a surrogate pair is still converted.
TEST(DecodePass, TextLinesAreLoggedUpperCased) {
    Pass p;
    p.log = "by hand\r\n";
    p.run(" as1 not logged\r\nas1 hello world\r\nAs1\r\nAS2 00 01 2A 0 0123 8F 0\r\n"
          "as1 stra\u00DFe \u00E9t\u00E9 \U00010428\r\nas");
    EXPECT_EQ(p.log, QString::fromUtf16(u"by hand\r\nAS1 HELLO WORLD\r\nAS1\r\n"
                                        u"AS1 STRA\u00DFE \u00C9T\u00C9 \U00010400\r\n"));
    EXPECT_EQ(p.count(AS2), 1);
}

// Each key decodes the whole text so far again, and earlier entries stay. The first two of the six
// prefixes are shorter than the tag, which leaves four entries.
TEST(DecodePass, TypingAnAs1LineLogsItAfterEveryKey) {
    Pass p;
    const QString line = "AS1 HI";
    for (int n = 1; n <= line.size(); ++n)
        p.run(line.left(n));
    EXPECT_EQ(p.log, "AS1\r\nAS1 \r\nAS1 H\r\nAS1 HI\r\n");
}

TEST(DecodePass, RepeatedPassesAppendAgainAndKeepSlotOne) {
    Pass p;
    p.run("AS3 1 0 1 1 8C 0");
    p.run("AS3 0 0 0 0 00 1");
    p.run("AS3 1 0 1 1 8C 0");
    EXPECT_EQ(p.count(AS3), 3);
    EXPECT_EQ(p.value(AS3, 1, 9), p.value(AS3, 3, 9));
    EXPECT_EQ(p.value(AS3, 1, 5), 1.0);
    EXPECT_EQ(p.value(AS3, 2, 5), 0.0);
    EXPECT_EQ(p.value(AS3, 2, 10), 1.0);
    // Channels of other groups in an AS3 slot stay 0.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (ch < 5 || ch > 10) {
            EXPECT_EQ(p.value(AS3, 1, ch), 0.0);
        }
    }
}

TEST(DecodePass, FullStoreCountsOnAndKeepsItsSlots) {
    QString text;
    for (int i = 0; i < 130; ++i)
        text += QStringLiteral("AS3 1 0 1 1 %1 0\r\n").arg(i % 256, 2, 16, QChar(u'0'));
    Pass p;
    p.run(text);
    EXPECT_EQ(p.count(AS3), 130);
    // Frame i carries i as its battery byte, so slot 100 holds 99, sent as 63 hex. The 30 frames
    // after it are counted but push nothing out.
    EXPECT_EQ(p.value(AS3, 100, 9), *convertField(Conversion::Battery, 99));
    EXPECT_FALSE(p.store.storeOf(AS3).valueAt(101, 9));
    EXPECT_EQ(p.count(AS2), 0);
}

TEST(DecodePass, DecodesMoreThan32768Lines) {
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += u"AS2 00 01 2A 0 0123 8F 0\r\nas1 x\r\n";
    Pass p;
    p.run(text);
    EXPECT_EQ(p.count(AS2), 40000);
    // Each logged line is AS1 X with CR LF, 7 characters.
    EXPECT_EQ(p.log.size(), 40000 * 7);
}

TEST(DecodeBlockText, SameAsTheTextWithCrLfBlockBreaks) {
    // Random texts over an alphabet rich in line ends, blanks, tags and digits.
    const QStringList pieces = {"AS1",
                                " ",
                                "\u2029",
                                "\r",
                                "\n",
                                "\r\n",
                                "AS2",
                                "AS3",
                                "0",
                                "8C",
                                "1",
                                "a",
                                "\t",
                                "\u00A0",
                                "AS4 1A 33 66 4C 0F ",
                                "20 05 40 2B 10 95 0",
                                "AS2 00 01 2A 0 0123 8F 0",
                                "AS3 1 0 1 1 8C 0",
                                "AS5 91 C8 80 7A 99 0 1F2E"};
    std::uint32_t state = 7;
    for (int round = 0; round < 3000; ++round) {
        QString raw;
        const int n = static_cast<int>(state % 12);
        for (int i = 0; i < n; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, as this generator needs. Its lowest bits
            // repeat after short periods, so the pick below drops 8 of them.
            state = state * 1664525u + 1013904223u;
            raw += pieces[static_cast<int>((state >> 8) % pieces.size())];
        }
        // Steps once more outside the loop, because a round with n = 0 never steps inside it.
        // Without this, the state would stay the same and all later rounds would be empty too.
        state = state * 1664525u + 1013904223u;
        QString crlf = raw;
        // After a lone CR this gives CR CR LF. The first CR then stays a character of its line,
        // and both ways of decoding must agree on that.
        crlf.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));

        Pass viaBlocks;
        decodeBlockText(raw, viaBlocks.store, viaBlocks.log);
        Pass viaCrLf;
        viaCrLf.run(crlf);
        ASSERT_EQ(viaBlocks.log, viaCrLf.log) << raw.toStdString();
        for (ChannelGroup g : kAllGroups) {
            ASSERT_EQ(viaBlocks.count(g), viaCrLf.count(g)) << raw.toStdString();
            for (int ch = firstChannel(g); ch <= lastChannel(g); ++ch)
                ASSERT_EQ(viaBlocks.value(g, 1, ch), viaCrLf.value(g, 1, ch));
        }
    }
}

// Separators at both ends make three lines, of which only the middle one has text to log.
TEST(DecodeBlockText, EmptyBlocksAreEmptyLines) {
    Pass p;
    decodeBlockText(QString(QChar::ParagraphSeparator) + "as1" + QChar::ParagraphSeparator, p.store,
                    p.log);
    EXPECT_EQ(p.log, "AS1\r\n");
    Pass none;
    decodeBlockText(QString(), none.store, none.log);
    EXPECT_TRUE(none.log.isEmpty());
}
