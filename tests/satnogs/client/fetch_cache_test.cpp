// kestavo_satnogs fetch and its audio cache: an observation's audio removed once it is filed
// with its lines (kept when asked), left in place when the archive could not be written so
// that the next run hears it without fetching it again, and a stale download left by a
// killed run removed.
#include "tests/satnogs/client/fetch_support.h"
#include "tests/satnogs/client/write_lock.h"

#include <chrono>
#include <filesystem>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

const QString kAudioName = "satnogs_1_2025-12-10T07-03-55.ogg";

} // namespace

TEST_F(FetchTest, HeardAudioIsRemovedOnceFiledUnlessAskedToBeKept) {
    const struct {
        QStringList args;
        QStringList cached; // after the run
    } cases[] = {
        {{}, {}},
        {{"--keep-audio"}, {kAudioName}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        standin.reset();
        QFile::remove(archivePath());
        QDir(dir.filePath("cache")).removeRecursively();
        serve(1, 10);
        const Result r = fetch(c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(framesOf(1).size(), 2u);
        EXPECT_EQ(cache().entryList({"*.ogg*"}, QDir::Files), c.cached);
    }
}

TEST_F(FetchTest, AudioIsKeptUntilItsObservationIsFiledAndHeardFromTheCacheNextTime) {
    ASSERT_EQ(fetch().status, 0) << "an archive made, with nothing listed";
    serve(1, 10);
    {
        const WriteLock lock(archivePath());
        const Result locked = fetch();
        EXPECT_EQ(locked.status, 1);
        EXPECT_EQ(locked.err.toStdString(),
                  "kestavo_satnogs: cannot store lines in the archive " +
                      archivePath().toStdString() +
                      ": another program keeps the archive locked (database is locked)\n");
    }
    EXPECT_FALSE(kept(1));
    EXPECT_EQ(cache().entryList({"*.ogg*"}, QDir::Files), QStringList{kAudioName})
        << "heard, not filed: its audio stays";

    const Result next = fetch();
    ASSERT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_EQ(framesOf(1).size(), 2u);
    EXPECT_EQ(standin.requestsTo("/media/").size(), 1) << "heard from the cache";
    EXPECT_EQ(cache().entryList({"*.ogg*"}, QDir::Files), QStringList());
}

TEST_F(FetchTest, AStaleDownloadLeftByAKilledRunIsRemoved) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(cache().mkpath("."));
    const struct {
        const char* name;
        std::chrono::hours age;
        bool stays;
    } files[] = {
        {"satnogs_5_2025-11-01T07-03-55.ogg.part", std::chrono::hours(48), false},
        {"satnogs_6_2025-12-30T07-03-55.ogg.part", std::chrono::hours(1), true}, // under way
        {"satnogs_7_2025-11-01T07-03-55.ogg", std::chrono::hours(48), true},     // kept audio
    };
    for (const auto& f : files) {
        const fs::path path = cache().filePath(f.name).toStdString();
        QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
        fs::last_write_time(path, fs::file_time_type::clock::now() - f.age);
    }
    ASSERT_EQ(fetch().status, 0);
    for (const auto& f : files)
        EXPECT_EQ(cache().exists(f.name), f.stays) << f.name;
}
