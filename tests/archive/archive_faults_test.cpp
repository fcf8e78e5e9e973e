// The telemetry archive under faults: a writer killed mid-stream, and files that are
// damaged, out of reach, locked, read-only, of a newer version or on a full disk. Each gives
// an error whose message names the file; none crashes.
#include "archive/archive_schema.h"
#include "archive/telemetry_archive.h"
#include "tests/archive/archive_process.h"
#include "tests/archive/archive_support.h"

#include <QFile>
#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

class Faults : public ArchiveTest {
protected:
    // Runs SQL on a file through a connection of its own.
    static void exec(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // An archive holding one frame, closed again.
    std::string existingArchive(const char* name = "telemetry.sqlite") {
        auto archive = openArchive(name);
        EXPECT_FALSE(archive->add(line(kAs2, kNoon)).failed());
        return pathOf(name);
    }
};

// The i-th of a stream of distinct AS2 frames, 20 s apart.
LineInput streamLine(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "AS2 00 01 2A 0 %04X 8F 0", i & 0xffff);
    return line(text, kNoon + 20000LL * i);
}

std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    std::string result;
    while (sqlite3_step(st) == SQLITE_ROW)
        result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

} // namespace

TEST_F(Faults, AWriterKilledMidStreamLosesAtMostTheLineUnderWay) {
    const std::string path = pathOf("killed.sqlite");
    constexpr int kAcknowledgedBeforeKill = 300;
    int acks = -1;
    const pid_t pid = startChild(
        [&](int out) {
            ArchiveError error;
            auto archive = TelemetryArchive::open(path, error);
            if (!archive)
                ::_exit(1);
            for (int i = 0;; ++i) {
                if (archive->add(streamLine(i)).failed())
                    ::_exit(1);
                // Reported only once committed.
                if (::write(out, "+", 1) != 1)
                    ::_exit(1);
            }
        },
        acks);
    int acknowledged = 0;
    char buf[64];
    while (acknowledged < kAcknowledgedBeforeKill) {
        const ssize_t n = ::read(acks, buf, sizeof buf);
        ASSERT_GT(n, 0) << "the writer stopped early";
        acknowledged += static_cast<int>(n);
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    ssize_t n;
    while ((n = ::read(acks, buf, sizeof buf)) > 0)
        acknowledged += static_cast<int>(n);
    ::close(acks);

    EXPECT_EQ(integrityCheck(path), "ok");
    auto archive = openArchive("killed.sqlite");
    ASSERT_TRUE(archive);
    const auto [frames, receptions] = countsOf(*archive);
    EXPECT_GE(frames, acknowledged);
    EXPECT_LE(frames, acknowledged + 1) << "only the line under way may be in doubt";
    EXPECT_EQ(receptions, frames);
    // Every stored frame is whole: the stream's lines in order.
    std::vector<StoredFrame> stored;
    ASSERT_FALSE(archive->frames({}, stored).failed());
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i].text, streamLine(static_cast<int>(i)).text);
}

TEST_F(Faults, DamagedOrForeignFilesAreNamedAsSuch) {
    const std::string text = pathOf("notes.sqlite");
    QFile notes(QString::fromStdString(text));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray("not a database, just notes\n").repeated(200));
    notes.close();

    // A real archive whose pages after the first were overwritten.
    const std::string damaged = existingArchive("damaged.sqlite");
    {
        auto archive = openArchive("damaged.sqlite");
        std::vector<LineInput> many;
        for (int i = 0; i < 400; ++i)
            many.push_back(line(kAs4, kNoon + 60000LL * i));
        ASSERT_FALSE(archive->add(many).failed());
    }
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 4 * 4096);
    file.seek(4096);
    file.write(QByteArray(static_cast<int>(file.size() - 4096), '\x5a'));
    file.close();

    for (const std::string& path : {text, damaged}) {
        SCOPED_TRACE(path);
        ArchiveError error;
        auto archive = TelemetryArchive::open(path, error);
        if (archive) {
            std::vector<StoredFrame> frames;
            error = archive->frames({}, frames);
            if (!error.failed())
                error = archive->add(line(kAs3, kNoon));
        }
        ASSERT_TRUE(error.failed());
        EXPECT_EQ(error.fault, ArchiveFault::NotADatabase) << error.message;
        EXPECT_NE(error.message.find(path), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("not a telemetry archive"), std::string::npos);
    }
}

TEST_F(Faults, FilesOutOfReachAreUnreadable) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.sqlite"));
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        std::string path;
        std::string message; // the whole message, where it is the archive's own words
    } cases[] = {
        {pathOf("folder.sqlite"), ""},
        {pathOf("plain/telemetry.sqlite"),
         "cannot open the archive " + pathOf("plain/telemetry.sqlite") +
             ": cannot create the folder " + pathOf("plain") + ": Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ArchiveError error;
        EXPECT_FALSE(TelemetryArchive::open(c.path, error));
        EXPECT_EQ(error.fault, ArchiveFault::Unreadable) << error.message;
        EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
        if (!c.message.empty()) {
            EXPECT_EQ(error.message, c.message);
        }
    }

    const std::string hidden = existingArchive("hidden.sqlite");
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    ASSERT_EQ(::chmod(hidden.c_str(), 0), 0);
    const ArchiveError error = openAndStoreAsOrdinaryUser(hidden);
    EXPECT_EQ(error.fault, ArchiveFault::Unreadable) << error.message;
    EXPECT_NE(error.message.find(hidden), std::string::npos) << error.message;
}

TEST_F(Faults, AReadOnlyFileOrFolderIsReadOnly) {
    const std::string file = existingArchive("file.sqlite");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0755), 0);
    // Root-owned, so an ordinary user may write neither the folder nor the files.
    const std::string inFolder = existingArchive("folder.sqlite");
    for (const std::string& path : {file, inFolder}) {
        SCOPED_TRACE(path);
        const ArchiveError error = openAndStoreAsOrdinaryUser(path);
        if (::geteuid() != 0 && path == inFolder)
            continue; // our own folder: writable to us
        EXPECT_EQ(error.fault, ArchiveFault::ReadOnly) << error.message;
        EXPECT_NE(error.message.find(path), std::string::npos) << error.message;
    }
}

TEST_F(Faults, AnArchiveLockedBeyondTheBusyTimeoutIsLocked) {
    const std::string path = existingArchive();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    OpenOptions options;
    options.busyTimeoutMs = 100;
    auto archive = openArchive("telemetry.sqlite", options);
    ASSERT_TRUE(archive);
    const ArchiveError error = archive->add(line(kAs3, kNoon));
    EXPECT_EQ(error.fault, ArchiveFault::Locked) << error.message;
    EXPECT_NE(error.message.find(path), std::string::npos) << error.message;
    // Reading goes on while another program writes.
    std::vector<StoredFrame> frames;
    EXPECT_FALSE(archive->frames({}, frames).failed());
    EXPECT_EQ(frames.size(), 1u);

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_FALSE(archive->add(line(kAs3, kNoon)).failed()) << "usable once the lock is gone";
}

TEST_F(Faults, ANewerVersionIsRefusedByName) {
    const std::string path = existingArchive();
    exec(path, ("PRAGMA user_version = " + std::to_string(currentSchemaVersion() + 1)).c_str());
    for (bool readOnly : {false, true}) {
        ArchiveError error;
        OpenOptions options;
        options.readOnly = readOnly;
        EXPECT_FALSE(TelemetryArchive::open(path, error, options));
        EXPECT_EQ(error.fault, ArchiveFault::NewerVersion) << error.message;
        EXPECT_NE(error.message.find(path), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("newer version"), std::string::npos) << error.message;
    }
}

TEST_F(Faults, AFullDiskIsReportedAndTheBatchLeftOut) {
    OpenOptions options;
    options.maxPages = 12; // a few pages beyond the empty tables'
    auto archive = openArchive("full.sqlite", options);
    ASSERT_TRUE(archive);
    ASSERT_FALSE(archive->add(line(kAs5, kNoon)).failed());
    std::vector<LineInput> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(line(kAs4, kNoon + 60000LL * (i + 1)));
    const ArchiveError error = archive->add(many);
    EXPECT_EQ(error.fault, ArchiveFault::DiskFull) << error.message;
    EXPECT_NE(error.message.find(pathOf("full.sqlite")), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("disk is full"), std::string::npos) << error.message;
    EXPECT_EQ(countsOf(*archive), std::make_pair(std::int64_t{1}, std::int64_t{1}));
    EXPECT_FALSE(archive->add(line(kAs1, kNoon)).failed()) << "a small line still fits";
}
