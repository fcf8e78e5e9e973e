// Heard lines as archive lines, the one way the window and kestavo_listen --store file them:
// a recording's lines at its start plus their offsets under the file's own name, a live
// input's at the clock when listening started plus their offsets.
#include "archive/time/utc_time.h"
#include "heard/line_sources.h"

#include <gtest/gtest.h>

using namespace kestavo;
using heard::HeardSource;

namespace {

audio::HeardLine heardAt(const char* text, double startSeconds) {
    audio::HeardLine line;
    line.text = text;
    line.confidence = {0.5f, 1.0f};
    line.startSeconds = startSeconds;
    line.endSeconds = startSeconds + 3;
    return line;
}

} // namespace

TEST(HeardSource, ARecordingsLinesTakeItsStartAndItsFileName) {
    const std::int64_t noon = archive::utcMilliseconds(2024, 5, 1, 12, 0, 0);
    // A SatNOGS name tells the start without reading the file.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/data/passes/satnogs_9_2024-05-01T12-00-00.wav", "satnogs_9_2024-05-01T12-00-00.wav"},
        {"satnogs_9_2024-05-01T12-00-00.ogg", "satnogs_9_2024-05-01T12-00-00.ogg"},
        {"a/b/../satnogs_9_2024-05-01T12-00-00.flac", "satnogs_9_2024-05-01T12-00-00.flac"},
    };
    for (const auto& c : cases) {
        Failure failure;
        const auto source = HeardSource::recording(c.path, std::nullopt, failure);
        ASSERT_TRUE(source) << failure.message();
        const std::vector<audio::HeardLine> heard = {heardAt("AS1 A", 2.4996), heardAt("AS1 B", 0)};
        const std::vector<archive::LineInput> lines = source->lines(heard);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "AS1 A");
        EXPECT_EQ(lines[0].confidence, heard[0].confidence);
        EXPECT_EQ(lines[0].timeMs, noon + 2500) << c.path;
        EXPECT_EQ(lines[0].offsetMs.value_or(-1), 2500);
        EXPECT_FALSE(lines[0].approximate);
        EXPECT_EQ(lines[0].source, archive::SourceKind::Recording);
        EXPECT_EQ(lines[0].sourceName, c.name);
        EXPECT_EQ(lines[1].timeMs, noon);
        EXPECT_EQ(lines[1].offsetMs.value_or(-1), 0);
    }
}

TEST(HeardSource, ALiveInputsLinesTakeTheClockAtItsStart) {
    const HeardSource live = HeardSource::live(1000000, "USB audio");
    const struct {
        double startSeconds;
        std::int64_t timeMs;
    } cases[] = {{0, 1000000}, {1.2345, 1001235}, {1.2344, 1001234}, {3600, 4600000}};
    for (const auto& c : cases) {
        const archive::LineInput line = live.line(heardAt("AS1 HI", c.startSeconds));
        EXPECT_EQ(line.timeMs, c.timeMs) << c.startSeconds;
        EXPECT_EQ(line.source, archive::SourceKind::Live);
        EXPECT_EQ(line.sourceName, "USB audio");
        EXPECT_FALSE(line.offsetMs);
        EXPECT_FALSE(line.approximate);
    }
    EXPECT_TRUE(live.lines({}).empty());
}

TEST(HeardSource, ARecordingThatCannotBeReadGivesNoSource) {
    Failure failure;
    EXPECT_FALSE(HeardSource::recording("/nonexistent/kestavo/pass.wav", 5, failure));
    EXPECT_EQ(failure.what, "cannot read");
    EXPECT_EQ(failure.subject, "/nonexistent/kestavo/pass.wav");
    EXPECT_FALSE(failure.reason.empty());
}
