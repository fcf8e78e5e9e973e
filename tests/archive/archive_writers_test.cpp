// Two programs writing one archive at once (the window and a command line): every line is
// stored, and a frame both heard is still stored once.
#include "archive/telemetry_archive.h"
#include "tests/archive/archive_process.h"
#include "tests/archive/archive_support.h"

using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

constexpr int kLinesEach = 150;
constexpr int kShared = 50; // the last lines of one writer are the first of the other

LineInput frameNo(int i, SourceKind source, std::int64_t lateMs) {
    char text[40];
    std::snprintf(text, sizeof text, "AS5 91 C8 80 7A 99 0 %04X", i);
    return line(text, kNoon + 20000LL * i + lateMs, source,
                source == SourceKind::Live ? "hw:1" : "pass.ogg");
}

} // namespace

TEST_F(ArchiveTest, TwoProcessesWriteAtOnce) {
    const std::string path = pathOf("shared.sqlite");
    ASSERT_TRUE(openArchive("shared.sqlite")); // created before both start
    auto writer = [&](int first, SourceKind source, std::int64_t lateMs) {
        return [=](int) {
            ArchiveError error;
            auto archive = TelemetryArchive::open(path, error);
            if (!archive)
                ::_exit(1);
            // One transaction per line, as lines are heard, so the two interleave.
            for (int i = first; i < first + kLinesEach; ++i)
                if (archive->add(frameNo(i, source, lateMs)).failed())
                    ::_exit(1);
        };
    };
    int pipeA = -1, pipeB = -1;
    const pid_t a = startChild(writer(0, SourceKind::Live, 0), pipeA);
    const pid_t b = startChild(writer(kLinesEach - kShared, SourceKind::Recording, 1200), pipeB);
    EXPECT_TRUE(childSucceeded(a));
    EXPECT_TRUE(childSucceeded(b));
    ::close(pipeA);
    ::close(pipeB);

    auto archive = openArchive("shared.sqlite");
    const auto [frames, receptions] = countsOf(*archive);
    EXPECT_EQ(frames, 2 * kLinesEach - kShared);
    EXPECT_EQ(receptions, 2 * kLinesEach);
}

TEST_F(ArchiveTest, TwoConnectionsInOneProcessTakeTurns) {
    auto window = openArchive();
    auto commandLine = openArchive();
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(window->add(frameNo(i, SourceKind::Live, 0)).failed());
        ASSERT_FALSE(commandLine->add(frameNo(i, SourceKind::Recording, 900)).failed());
    }
    EXPECT_EQ(countsOf(*window), std::make_pair(std::int64_t{20}, std::int64_t{40}));
    std::vector<ChannelPoint> points;
    ASSERT_FALSE(commandLine->channelSeries(24, kNoon, kNoon + 3600000, points).failed());
    EXPECT_EQ(points.size(), 20u);
}
