// kestavo_satnogs import end to end on the stand-in: the satellite's frames read page by
// page with the key, the beacon lines among them filed with their observers, the others
// skipped, a second import adding nothing; no key or a wrong one said in one line, and an
// archive that cannot be written in its own words; a throttle waited out; the key never
// leaving the database's host nor showing anywhere.
#include "archive/time/utc_time.h"
#include "satnogs/telemetry_upload.h"
#include "tests/satnogs/client/db_support.h"
#include "tests/satnogs/client/write_lock.h"

#include <QUrlQuery>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

/// 2025-12-01T00:00:00Z.
constexpr std::int64_t kFirstMs = 1764547200000;
constexpr std::int64_t kMinuteMs = 60000;

/// `count` frames a minute apart from kFirstMs by one observer, each every third one no
/// beacon line (a greeting, then hex that is no text).
QJsonArray dbFrames(int count) {
    QJsonArray frames;
    for (int i = 0; i < count; ++i) {
        const char* text = i % 3 == 0 ? "QZ1AA TEST 73" : (i % 3 == 1 ? kLiveAs2 : kTypedAs1);
        frames.append(QJsonObject{
            {"norad_cat_id", kDbNorad},
            {"timestamp", QString::fromStdString(archive::formatUtc(kFirstMs + i * kMinuteMs))},
            {"frame", QString::fromStdString(satnogs::frameHex(text))},
            {"observer", "QZ1AA-JN49"}});
    }
    return frames;
}

} // namespace

TEST_F(DbTest, ImportFilesEachBeaconLineWithItsObserverPageByPageAndASecondAddsNothing) {
    standin.telemetry(dbFrames(30));
    ::setenv("SATNOGS_DB_TOKEN", standin.dbToken().toUtf8().constData(), 1);
    const Result r = run(importArgs({"--since", "2025-11-30"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "30 frames read in 2 pages: 20 beacon lines (20 new frames, "
                                   "0 heard again), 10 frames without a beacon line skipped\n");
    const QJsonArray gets = dbRequests();
    ASSERT_EQ(gets.size(), 2);
    for (const QJsonValue& g : gets) {
        EXPECT_EQ(g["method"].toString(), "GET");
        EXPECT_EQ(g["path"].toString(), "/api/telemetry/");
        EXPECT_EQ(g["headers"]["Authorization"].toString(), "Token " + standin.dbToken());
        EXPECT_EQ(g["query"]["satellite"].toString(), "99999");
        EXPECT_EQ(g["status"].toInt(), 200);
    }
    EXPECT_EQ(gets[0]["query"]["start"].toString(), "2025-11-30T00:00:00Z");
    EXPECT_TRUE(gets[1]["query"].toObject().contains("cursor")) << "the next page followed";

    auto a = openArchive();
    std::vector<archive::StoredFrame> frames;
    ASSERT_FALSE(a->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_EQ(frames[0].key.timeMs, kFirstMs + kMinuteMs);
    EXPECT_EQ(frames[0].text, kLiveAs2);
    std::vector<archive::Reception> receptions;
    ASSERT_FALSE(a->receptions(frames[0].key, receptions).failed());
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].source, archive::SourceKind::SatnogsDb);
    EXPECT_EQ(receptions[0].sourceName, "SatNOGS DB QZ1AA-JN49");
    std::vector<archive::FrameToSubmit> due;
    ASSERT_FALSE(a->framesToSubmit({standin.url().toStdString()}, due).failed());
    EXPECT_TRUE(due.empty()) << "frames read from the database are not the operator's own";

    const Result again = run(importArgs());
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("20 beacon lines (0 new frames, 0 heard again)"))
        << again.out.toStdString();
    std::int64_t count = 0, receptionCount = 0;
    ASSERT_FALSE(openArchive()->counts(count, receptionCount).failed());
    EXPECT_EQ(count, 20);
    EXPECT_EQ(receptionCount, 20);
}

TEST_F(DbTest, WithoutAKeyOrWithAWrongOneTheImportSaysSoInOneLine) {
    standin.telemetry(dbFrames(2));
    for (const char* key : {"", "not-the-key"}) {
        SCOPED_TRACE(key);
        ::setenv("SATNOGS_DB_TOKEN", key, 1);
        const Result r = run(importArgs());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("kestavo_satnogs: cannot read the telemetry list: "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("HTTP 401")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("SATNOGS_DB_TOKEN"));
        EXPECT_FALSE(r.err.contains("not-the-key"));
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(DbTest, AnArchiveThatCannotBeWrittenEndsTheImportWithItsMessage) {
    standin.telemetry(dbFrames(2));
    ::setenv("SATNOGS_DB_TOKEN", standin.dbToken().toUtf8().constData(), 1);
    ASSERT_TRUE(openArchive()) << "an archive made, empty";
    const WriteLock lock(archivePath());
    const Result r = run(importArgs());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.toStdString(),
              "kestavo_satnogs: cannot store lines in the archive " + archivePath().toStdString() +
                  ": another program keeps the archive locked (database is locked)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(DbTest, TheKeyIsNeverSentInTheClearToAnotherHost) {
    ::setenv("SATNOGS_DB_TOKEN", "a-db-key-4242", 1);
    const Result r = run({"import", "--norad", QString::number(kDbNorad), "--db",
                          "http://192.0.2.1:9/", "--archive", archivePath()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QStringLiteral("kestavo_satnogs: cannot read the telemetry list: "
                                    "http://192.0.2.1:9/api/telemetry/?satellite=%1: not asked: "
                                    "an API key goes only over https (or to this machine), and "
                                    "this address is plain http\n")
                         .arg(kDbNorad));
    EXPECT_FALSE(r.err.contains("a-db-key-4242"));
    EXPECT_EQ(r.out, "");
}

TEST_F(DbTest, AThrottledPageIsWaitedOutAsTheServerAsks) {
    standin.telemetry(dbFrames(3));
    standin.fault(
        {{"path", "/api/telemetry/"}, {"kind", "throttle"}, {"retry_after", 1}, {"times", 1}});
    ::setenv("SATNOGS_DB_TOKEN", standin.dbToken().toUtf8().constData(), 1);
    const Result r = run(importArgs());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("HTTP 429): waiting 1 s")) << r.err.toStdString();
    const QJsonArray gets = dbRequests();
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets[0]["status"].toInt(), 429);
    EXPECT_EQ(gets[1]["status"].toInt(), 200);
    EXPECT_TRUE(r.out.startsWith("3 frames read in 1 pages: 2 beacon lines"))
        << r.out.toStdString();
}

TEST_F(DbTest, TheKeyStaysOnTheDatabaseHostAndShowsNowhere) {
    const QByteArray key = standin.dbToken().toUtf8();
    heardLines();
    standin.telemetry(dbFrames(30));
    writeConfig("callsign = QZ9QZ\nlatitude = 49.7\nlongitude = 8.9\ntoken = " + key + "\n", 0644);
    const Result open = run(importArgs());
    EXPECT_EQ(open.status, 1);
    EXPECT_TRUE(open.err.contains("holds a SatNOGS DB key but others may read it (mode 0644)"))
        << open.err.toStdString();
    EXPECT_EQ(dbRequests().size(), 0);

    writeConfig("callsign = QZ9QZ\nlatitude = 49.7\nlongitude = 8.9\ntoken = " + key + "\n");
    standin.fault({{"path", "/api/telemetry/"}, {"method", "GET"}, {"kind", "foreign_next"}});
    const Result imported = run(importArgs());
    EXPECT_EQ(imported.status, 4) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains("on another host")) << imported.err.toStdString();
    const Result sent = run(submitArgs());
    EXPECT_EQ(sent.status, 0) << sent.err.toStdString();
    const Result dry = run(submitArgs({"--dry-run"}));

    for (const Result& r : {open, imported, sent, dry})
        EXPECT_FALSE(r.out.toUtf8().contains(key) || r.err.toUtf8().contains(key));
    QFile file(archivePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(key));
    QFile wal(archivePath() + "-wal");
    if (wal.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(wal.readAll().contains(key));
    }
    for (const QJsonValue& q : standin.requests()) {
        const bool keyed = q["headers"].toObject().contains("Authorization");
        EXPECT_EQ(keyed, q["method"].toString() == "GET") << "the key goes with reads only";
        if (keyed) {
            EXPECT_EQ(q["headers"]["Authorization"].toString().toUtf8(), "Token " + key);
        }
    }
}
