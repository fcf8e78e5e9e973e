// The operator's limits file: each entry read, the malformed ones passed over with a warning
// that names the line, odd files, and the test of a value against the limits.
#include "app/models/channel_limits.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>

using namespace kestavo;

namespace {

// One row of the parser table: the text of a limits file, the one channel it may set, the limits
// expected there and how many warnings the parse gives. An empty low or high means that no such
// limit may be set, which is not the same as a limit of 0.
struct LimitsCase {
    const char* what;
    const char* text;
    int channel;
    std::optional<double> low;
    std::optional<double> high;
    int warnings;
};

} // namespace

// A malformed line costs only itself, while a bad header also costs the keys below it, silently:
// "[channel 29]" with low=1 under it gives one warning, not two. A key with a bad value leaves the
// other limit standing, so low=3,5 with high=4.3 still gives the high limit.
TEST(ChannelLimitsFile, ReadsEachEntryAndPassesOverTheMalformedOnes) {
    const LimitsCase cases[] = {
        {"empty file", "", 3, {}, {}, 0},
        {"both limits", "[channel 3]\nlow=3.5\nhigh=4.3\n", 3, 3.5, 4.3, 0},
        {"blanks, case, CR LF, comments",
         "# battery\r\n  [ Channel 23 ]  \r\n; note\r\n LOW = -1e1 \r\nHigh=4\r\n", 23, -10, 4, 0},
        {"only a high limit, no final line end", "[channel 0]\nhigh = 300", 0, {}, 300, 0},
        {"a later line wins", "[channel 5]\nlow=1\n[channel 5]\nlow=2\n", 5, 2, {}, 0},
        {"decimal comma is no number", "[channel 3]\nlow=3,5\nhigh=4.3\n", 3, {}, 4.3, 1},
        {"not finite", "[channel 3]\nlow=nan\nhigh=inf\n", 3, {}, {}, 2},
        {"unknown key", "[channel 3]\nlo=3\nhigh=4\n", 3, {}, 4, 1},
        {"channel out of range, its keys too",
         "[channel 29]\nlow=1\n[channel 3]\nlow=2\n",
         3,
         2,
         {},
         1},
        {"section by caption", "[Battery Volt]\nlow=3\n", 3, {}, {}, 1},
        {"leading zero names no channel", "[channel 03]\nlow=3\n", 3, {}, {}, 1},
        {"key before any section", "low=3\n[channel 3]\nhigh=4\n", 3, {}, 4, 1},
        {"no equals sign", "[channel 3]\nlow 3\nhigh=4\n", 3, {}, 4, 1},
        {"unclosed header", "[channel 3\nlow=3\n", 3, {}, {}, 1},
        {"low above high drops both", "[channel 3]\nlow=5\nhigh=4\n", 3, {}, {}, 1},
        {"equal limits are kept", "[channel 3]\nlow=4\nhigh=4\n", 3, 4, 4, 0},
        {"a later key in another case wins", "[channel 3]\nlow=1\nLOW=2\n", 3, 2, {}, 0},
        {"lone CRs end lines, tabs are blanks", "[channel 3]\r\tlow\t=\t3\t\rhigh=4", 3, 3, 4, 0},
        {"a byte-order mark before the first section",
         "\xEF\xBB\xBF[channel 3]\nlow=1\n",
         3,
         1,
         {},
         0},
        {"a header without keys", "[channel 3]\n", 3, {}, {}, 0},
        {"a bad section passes over its keys up to the next one",
         "[channel x]\nlow=1\nhigh=2\n[channel 3]\nhigh=2\n",
         3,
         {},
         2,
         1},
        {"binary junk", "\x01\xff\xfe[\n]=\n", 3, {}, {}, 2},
    };
    for (const LimitsCase& c : cases) {
        // strlen() ends the text at its first NUL byte, so a row of this table cannot hold one.
        const ChannelLimitsFile file =
            parseChannelLimits(QByteArray(c.text, static_cast<qsizetype>(std::strlen(c.text))));
        // The channel indexes the limits directly, so a row must name one from 0 to kChannelCount
        // - 1, even where its text names a channel that does not exist.
        const ChannelLimit& l = file.limits[static_cast<std::size_t>(c.channel)];
        EXPECT_EQ(l.low, c.low) << c.what;
        EXPECT_EQ(l.high, c.high) << c.what;
        // Only the number of warnings is compared here, and their wording is printed on failure;
        // WarningsByteForByte below holds the exact texts.
        EXPECT_EQ(file.warnings.size(), c.warnings)
            << c.what << ": " << file.warnings.join('|').toStdString();
        // No other channel got a limit.
        for (int other = 0; other < kChannelCount; ++other)
            if (other != c.channel) {
                // Catches a key stored under the wrong channel, such as one below a refused header
                // that lands on channel 0.
                EXPECT_FALSE(file.limits[static_cast<std::size_t>(other)].low) << c.what << other;
                EXPECT_FALSE(file.limits[static_cast<std::size_t>(other)].high) << c.what << other;
            }
    }
}

TEST(ChannelLimitsFile, AWarningNamesItsLine) {
    const ChannelLimitsFile file = parseChannelLimits("[channel 3]\n\nlow=x\n");
    ASSERT_EQ(file.warnings.size(), 1);
    EXPECT_TRUE(file.warnings[0].startsWith("line 3: ")) << file.warnings[0].toStdString();
}

// Each warning the history window shows, byte for byte and in the order of the lines: what
// was wrong and the line it stood on.
TEST(ChannelLimitsFile, WarningsByteForByte) {
    const struct {
        const char* text;
        QStringList warnings;
    } cases[] = {
        {"[channel 3]\n\nlow=x\n", {"line 3: 'x' is not a number"}},
        {"[channel 3]\nhigh=4 # battery\n", {"line 2: '4 # battery' is not a number"}},
        {"[channel 3]\nlow=\n", {"line 2: '' is not a number"}},
        {"[channel 3]\nlow=1e999\n", {"line 2: '1e999' is not a number"}},
        {"[channel 3]\nlow=\xb5\n", {"line 2: '\u00b5' is not a number"}},
        {"[channel 3]\nlo = 3\n", {"line 2: 'lo' is neither low nor high"}},
        {"[channel 3]\n = 3\n", {"line 2: '' is neither low nor high"}},
        {"[channel 29]\nlow=1\nhigh=2\n",
         {"line 1: '[channel 29]' names no channel 0 to 28; its keys are passed over"}},
        {" [ ] \nlow=1\n", {"line 1: '[ ]' names no channel 0 to 28; its keys are passed over"}},
        {"[channel 3] ; battery\nlow=1\n",
         {"line 1: '[channel 3] ; battery' is no section header"}},
        {"  low = 3 \n", {"line 1: 'low = 3' stands before any [channel N] section"}},
        {"[channel 3]\nlow 3\n", {"line 2: 'low 3' is no key = value"}},
        {"x\n[channel 3]\nlow=a\n",
         {"line 1: 'x' is no key = value", "line 3: 'a' is not a number"}},
        // The line of the channel's last header, counted over CR LF and lone CR ends.
        {"[channel 3]\r\nlow=5\r\n[channel 4]\r\n[channel 3]\rhigh=4.25\r",
         {"line 4: channel 3's low 5 lies above its high 4.25; both are passed over"}},
        {"[channel 9]\nlow=2\nhigh=1\n[channel 2]\nhigh=-1\nlow=0.5\n",
         {"line 4: channel 2's low 0.5 lies above its high -1; both are passed over",
          "line 1: channel 9's low 2 lies above its high 1; both are passed over"}},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text, static_cast<qsizetype>(std::strlen(c.text)));
        // Comparing whole lists checks the wording, the number and the order of the warnings at
        // once.
        EXPECT_EQ(parseChannelLimits(text).warnings, c.warnings) << c.text;
    }
}

// Having no limits file is an ordinary state and stays silent, but something at that path which
// cannot be read as a file is reported.
TEST(ChannelLimitsFile, MissingFileGivesNoLimitsAndNoWarningAFolderAWarning) {
    QTemporaryDir dir;
    // Nothing has created this file, since the temporary folder starts out empty.
    const ChannelLimitsFile missing = loadChannelLimits(dir.filePath("channel_limits.ini"));
    EXPECT_TRUE(missing.warnings.isEmpty());
    for (const ChannelLimit& l : missing.limits)
        EXPECT_TRUE(!l.low && !l.high);
    const ChannelLimitsFile folder = loadChannelLimits(dir.path());
    // ASSERT ends the test here if the list is empty, so that warnings[0] below is not read out of
    // range.
    ASSERT_EQ(folder.warnings.size(), 1);
    EXPECT_TRUE(folder.warnings[0].startsWith(dir.path())) << folder.warnings[0].toStdString();
}

// A file that is no limits file gives no limits and one warning that names it; a file read
// gives its warnings with its name before each.
TEST(ChannelLimitsFile, OddFilesWarnWithTheirNameByteForByte) {
    QTemporaryDir dir;
    const QString dangling = dir.filePath("dangling.ini");
    // The link exists but its target does not. Unlike a path with nothing there, which gives no
    // warning, this must give one.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere.ini"), dangling));
    const QString pipe = dir.filePath("pipe.ini");
    // Opening a pipe for reading normally waits until a writer appears, so a loader that opened it
    // without checking its kind first would hang the test.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0); // nobody ever writes to it
    const QString big = dir.filePath("big.ini");
    QFile bigFile(big);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    bigFile.write("[channel 3]\nlow=1\n");
    // One byte over the limit, 1048577 in all. The text at the start is a valid entry, so a loader
    // that read just the first part would set low to 1 and fail the check below.
    ASSERT_TRUE(bigFile.resize(kMaxLimitsFileBytes + 1));
    bigFile.close();
    const QString odd = dir.filePath("odd.ini");
    QFile oddFile(odd);
    ASSERT_TRUE(oddFile.open(QIODevice::WriteOnly));
    oddFile.write("[channel 3]\nlow=x\nhigh=4\n");
    oddFile.close();

    // high3 is the high limit expected on channel 3; only the readable file sets one.
    const struct {
        QString path;
        QStringList warnings;
        std::optional<double> high3;
    } cases[] = {
        {dangling, {dangling + ": it is not a regular file"}, {}},
        {pipe, {pipe + ": it is not a regular file"}, {}},
        {big, {big + ": it is larger than 1048576 bytes"}, {}},
        {odd, {odd + ": line 2: 'x' is not a number"}, 4},
    };
    for (const auto& c : cases) {
        const ChannelLimitsFile file = loadChannelLimits(c.path);
        EXPECT_EQ(file.warnings, c.warnings) << c.path.toStdString();
        EXPECT_EQ(file.limits[3].high, c.high3) << c.path.toStdString();
        // No row may set a low limit: in big.ini the valid low=1 must go unread, and in odd.ini
        // the value x is refused.
        EXPECT_FALSE(file.limits[3].low) << c.path.toStdString();
    }
}

// The variable has to be set before channelLimitsPath() is called, because the expected path is
// built on the folder it names.
TEST(ChannelLimitsFile, LivesInTheUsersSettingsFolder) {
    QTemporaryDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1);
    EXPECT_EQ(channelLimitsPath(), dir.filePath("kestavo_cw/channel_limits.ini"));
}

// A limit itself still counts as inside: with 3.5 to 4.3, 4.3 passes and 4.31 does not. NaN is
// never outside, and channels -1 and 29 must give false instead of reading beyond the limits.
TEST(OutsideLimits, BothEndsInclusiveAndNothingWithoutALimit) {
    // The empty braces leave the channels without limits, which the row for channel 4 relies on:
    // even 1e9 is not outside there.
    ChannelLimits limits{};
    // Channel 3 has both limits and channel 25 only a high one, so -1e9 passes on channel 25 while
    // 40.01 does not.
    limits[3] = {3.5, 4.3};
    limits[25] = {std::nullopt, 40.0};
    const std::tuple<int, double, bool> cases[] = {
        {3, 3.5, false},   {3, 4.3, false},   {3, 3.49, true}, {3, 4.31, true}, {3, NAN, false},
        {25, -1e9, false}, {25, 40.01, true}, {4, 1e9, false}, {-1, 0, false},  {29, 0, false},
    };
    for (const auto& [channel, value, outside] : cases)
        EXPECT_EQ(outsideLimits(limits, channel, value), outside) << channel << " " << value;
}
