// The listen store's sources: a recording that cannot be read is a failure that names it and
// leaves the lines going to the source that was there before.
#include "archive/telemetry_archive.h"
#include "archive/time/utc_time.h"
#include "heard/listen_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavo;
using heard::ListenStore;

TEST(ListenStoreSource, ARecordingThatCannotBeReadLeavesTheSourceAsItWas) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.sqlite").toStdString();
    archive::ArchiveError opened;
    const auto store = ListenStore::open(path, opened);
    ASSERT_TRUE(store) << opened.message;
    const std::int64_t noon = archive::utcMilliseconds(2024, 5, 1, 12, 0, 0);
    store->beginLive(noon, "USB audio");

    const std::string missing = dir.filePath("missing.wav").toStdString();
    const Failure failure = store->beginRecording(missing, noon);
    EXPECT_EQ(failure.what, "cannot read");
    EXPECT_EQ(failure.subject, missing);
    EXPECT_FALSE(failure.reason.empty());

    EXPECT_FALSE(store->store({}).failed());
    const archive::ArchiveError stored = store->store({{"AS1 HI", {1.0f, 1.0f, 1.0f}, 1.5, 3}});
    EXPECT_FALSE(stored.failed()) << stored.message;
    archive::ArchiveError error;
    const auto archive = archive::TelemetryArchive::open(path, error);
    ASSERT_TRUE(archive) << error.message;
    std::vector<archive::StoredFrame> frames;
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].key.timeMs, noon + 1500);
    std::vector<archive::Reception> receptions;
    ASSERT_FALSE(archive->receptions(frames[0].key, receptions).failed());
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].source, archive::SourceKind::Live);
    EXPECT_EQ(receptions[0].sourceName, "USB audio");
}

TEST(ListenStoreSource, AnArchiveThatCannotBeOpenedIsAFailureNamingIt) {
    QTemporaryDir dir;
    archive::ArchiveError failure;
    EXPECT_FALSE(ListenStore::open(dir.path().toStdString(), failure));
    EXPECT_TRUE(failure.failed());
    EXPECT_NE(failure.message.find(dir.path().toStdString()), std::string::npos) << failure.message;
}
