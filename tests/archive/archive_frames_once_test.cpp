// The telemetry archive keeps each frame once: a line heard again adds a reception at
// most, and what it stores of a frame is exactly what the decode library gives.
#include "archive/archive_path.h"
#include "archive/telemetry_archive.h"
#include "decode/frame_decoder.h"
#include "tests/archive/archive_support.h"

#include <QFileInfo>
#include <cstring>
#include <vector>

using namespace kestavo;
using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

class FramesOnce : public ArchiveTest {};

// A pass as heard from its recording: every line with its offset into the file.
std::vector<LineInput> recordingPass(std::int64_t start) {
    const char* texts[] = {kAs1, kAs2, kAs3, kAs4, kAs5, "NOISE ONLY"};
    std::vector<LineInput> lines;
    for (int i = 0; i < 6; ++i) {
        const std::int64_t offset = 20000LL * i;
        lines.push_back(line(texts[i], start + offset, SourceKind::Recording, "pass.ogg", offset));
    }
    return lines;
}

} // namespace

TEST_F(FramesOnce, TheSameRecordingReadTwiceAddsNothing) {
    auto archive = openArchive();
    const std::vector<LineInput> pass = recordingPass(kNoon);
    std::vector<AddOutcome> outcomes;
    ASSERT_FALSE(archive->add(pass, &outcomes).failed());
    EXPECT_EQ(outcomes, (std::vector<AddOutcome>{AddOutcome::NewFrame, AddOutcome::NewFrame,
                                                 AddOutcome::NewFrame, AddOutcome::NewFrame,
                                                 AddOutcome::NewFrame, AddOutcome::NotALine}));
    EXPECT_EQ(countsOf(*archive), std::make_pair(std::int64_t{5}, std::int64_t{5}));

    // Again, through another connection, as a second run of the command line would.
    auto again = openArchive();
    ASSERT_FALSE(again->add(pass, &outcomes).failed());
    EXPECT_EQ(outcomes[0], AddOutcome::AlreadyKnown);
    EXPECT_EQ(outcomes[4], AddOutcome::AlreadyKnown);
    EXPECT_EQ(countsOf(*again), std::make_pair(std::int64_t{5}, std::int64_t{5}));
}

TEST_F(FramesOnce, LiveAndItsRecordingAreOneFrameWithTwoReceptions) {
    auto archive = openArchive();
    ASSERT_FALSE(archive->add(line(kAs4, kNoon + 40000, SourceKind::Live, "USB Audio")).failed());
    // The recording's start time is 1.7 s off the capture clock.
    AddOutcome outcome;
    ASSERT_FALSE(archive
                     ->add(line(kAs4, kNoon + 41700, SourceKind::Recording,
                                "satnogs_1_2024-05-01T12-00-01.ogg", 40000),
                           &outcome)
                     .failed());
    EXPECT_EQ(outcome, AddOutcome::NewReception);

    std::vector<StoredFrame> frames;
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].key.timeMs, kNoon + 40000); // the first reception's time
    std::vector<Reception> receptions;
    ASSERT_FALSE(archive->receptions(frames[0].key, receptions).failed());
    ASSERT_EQ(receptions.size(), 2u);
    EXPECT_EQ(receptions[0].source, SourceKind::Live);
    EXPECT_EQ(receptions[0].sourceName, "USB Audio");
    EXPECT_FALSE(receptions[0].offsetMs);
    EXPECT_EQ(receptions[1].source, SourceKind::Recording);
    EXPECT_EQ(receptions[1].offsetMs, 40000);
    EXPECT_EQ(receptions[1].timeMs, kNoon + 41700);

    // A chart sees the frame once.
    std::vector<ChannelPoint> points;
    ASSERT_FALSE(archive->channelSeries(21, kNoon, kNoon + 60000, points).failed());
    EXPECT_EQ(points.size(), 1u);
}

// Whether a second line is the stored frame heard again, by its kind, text and time.
TEST_F(FramesOnce, TheSameFrameIsTheSameKindAndTextWithinFiveSeconds) {
    struct Case {
        const char* name;
        const char* second;
        std::int64_t afterMs;
        AddOutcome expected;
    } cases[] = {
        {"just inside the window", kAs2, kSameFrameWindowMs, AddOutcome::NewReception},
        {"just before", kAs2, -kSameFrameWindowMs, AddOutcome::NewReception},
        {"just outside: sent again", kAs2, kSameFrameWindowMs + 1, AddOutcome::NewFrame},
        {"typed in lower case with other blanks", "as2 00 01 2A 0  0123 8F 0", 900,
         AddOutcome::NewReception},
        {"another value, same moment", "AS2 00 01 2A 0 0124 8F 0", 0, AddOutcome::NewFrame},
        {"text line typed again", nullptr, 0, AddOutcome::NewReception},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".sqlite";
        auto archive = openArchive(file.c_str());
        const char* first = c.second ? kAs2 : kAs1;
        ASSERT_FALSE(archive->add(line(first, kNoon, SourceKind::Typed, "")).failed());
        AddOutcome outcome;
        ASSERT_FALSE(archive
                         ->add(line(c.second ? c.second : "as1 mirell1 hello", kNoon + c.afterMs,
                                    SourceKind::Live, "hw:1"),
                               &outcome)
                         .failed());
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST_F(FramesOnce, TwoFramesInOneMillisecondAreKeptApartAndInOrder) {
    auto archive = openArchive();
    ASSERT_FALSE(archive->add(line(kAs2, kNoon)).failed());
    ASSERT_FALSE(archive->add(line("AS2 00 01 2A 0 0124 8F 0", kNoon)).failed());
    ASSERT_FALSE(archive->add(line(kAs1, kNoon)).failed());
    std::vector<StoredFrame> frames;
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].key.kind, FrameKind::AS1);
    EXPECT_EQ(frames[1].key.seq, 0);
    EXPECT_EQ(frames[2].key.seq, 1);
    EXPECT_EQ(frames[2].text, "AS2 00 01 2A 0 0124 8F 0");
}

TEST_F(FramesOnce, ValuesAreExactlyWhatTheDecodeLibraryGives) {
    auto archive = openArchive();
    LineInput heard = line(kAs4, kNoon);
    heard.confidence.assign(std::strlen(kAs4), 0.5f);
    heard.confidence[4] = 1.0f;
    ASSERT_FALSE(archive->add(heard).failed());

    std::vector<StoredFrame> latest;
    ASSERT_FALSE(archive->latestFrames(latest).failed());
    ASSERT_EQ(latest.size(), 1u);
    const StoredFrame& f = latest[0];
    EXPECT_EQ(f.text, kAs4);
    ASSERT_EQ(f.confidence.size(), std::strlen(kAs4));
    EXPECT_EQ(f.confidence[4], 1.0f);
    EXPECT_NEAR(f.confidence[0], 0.5f, 1.0f / 255);

    CompactLine compact;
    ASSERT_EQ(classifyLine(QString::fromLatin1(kAs4), compact), LineKind::AS4);
    FieldValue fields[kMaxFields];
    const int n = decodeFields(ChannelGroup::AS4, compact, fields);
    ASSERT_EQ(n, 12);
    for (int i = 0; i < n; ++i) {
        const auto stored = f.value(fields[i].channel);
        ASSERT_TRUE(stored) << "channel " << fields[i].channel;
        EXPECT_EQ(std::memcmp(&*stored, &fields[i].value, sizeof(double)), 0)
            << "channel " << fields[i].channel;
    }
    EXPECT_FALSE(f.value(3)) << "an AS2 channel is not in an AS4 frame";
}

TEST_F(FramesOnce, TheDefaultArchiveIsCreatedWithItsFolderUnderXdgDataHome) {
    const std::string path = defaultArchivePath();
    EXPECT_EQ(path, dir.filePath("data/kestavo_cw/telemetry.sqlite").toStdString());
    ArchiveError error;
    auto archive = TelemetryArchive::open(path, error);
    ASSERT_TRUE(archive) << error.message;
    ASSERT_FALSE(archive->add(line(kAs5, kNoon)).failed());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));

    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/op", 1);
    EXPECT_EQ(defaultArchivePath(), "/home/op/.local/share/kestavo_cw/telemetry.sqlite");
}

TEST_F(FramesOnce, QueriesSelectByKindAndTimeInOrder) {
    auto archive = openArchive();
    std::vector<LineInput> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(line(i % 2 ? kAs2 : kAs3, kNoon + 60000LL * (9 - i)));
    ASSERT_FALSE(archive->add(lines).failed());
    std::vector<StoredFrame> frames;
    ASSERT_FALSE(
        archive->frames({FrameKind::AS2, kNoon + 60000, kNoon + 5 * 60000}, frames).failed());
    ASSERT_EQ(frames.size(), 2u); // the AS2 frames are at even minutes
    EXPECT_EQ(frames[0].key.timeMs, kNoon + 2 * 60000);
    EXPECT_EQ(frames[1].key.timeMs, kNoon + 4 * 60000);
    frames.clear();
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_LT(frames[i - 1].key.timeMs, frames[i].key.timeMs);
}
