// kestavo_satnogs fetch when the Network or a media host misbehaves: pages followed only by
// the Link header and only on the Network's own host, a throttle waited out, a server error
// tried again, and each list that cannot be read said in one whole line (a stall given up, a
// list that is not JSON, a refusal, a redirect, a throttle that never lets up, no server at
// all); audio that is cut short, is a web page or is damaged never heard, fetched again next
// time; so is audio in the cache that cannot be heard; and each audio that cannot be fetched
// said in one whole line, at the address it failed at.
#include "tests/audio/unreadable_recordings.h"
#include "tests/satnogs/client/fetch_support.h"

#include <QFileInfo>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

// More observations than one page holds (25), none with audio yet: cheap to list and file.
constexpr int kTwoPages = 27;

QJsonArray manyWithoutAudio() {
    QJsonArray list;
    for (int id = 1; id <= kTwoPages; ++id)
        list.append(observation(id, 1 + (id - 1) % 28, QJsonValue::Null));
    return list;
}

QJsonObject listFault(const char* kind) {
    return {{"path", "/api/observations/"}, {"kind", kind}};
}

} // namespace

TEST_F(FetchTest, PagesAreFollowedByTheirNextLink) {
    standin.observations(manyWithoutAudio());
    const Result r = fetch();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("27 observations listed: 0 heard (0 lines, 0 new frames), 0 "
                               "heard before, 27 without audio yet, 0 left to try again\n"))
        << r.out.toStdString();
    const QJsonArray lists = standin.requestsTo("/api/observations/");
    ASSERT_EQ(lists.size(), 2);
    const QJsonObject second = lists[1]["query"].toObject();
    EXPECT_TRUE(second.contains("cursor"));
    EXPECT_EQ(second["norad_cat_id"].toString(), "99999");
    EXPECT_FALSE(second.contains("page"));
}

TEST_F(FetchTest, ANextPageOnAnotherHostIsNotFollowed) {
    standin.observations(manyWithoutAudio());
    standin.fault(listFault("foreign_next"));
    const Result r = fetch();
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "kestavo_satnogs: the list's next page is on another host "
                     "(http://other-host.invalid/api/observations/): not followed, the list is "
                     "incomplete\n");
    EXPECT_EQ(standin.requestsTo("/api/observations/").size(), 1);
    EXPECT_TRUE(r.out.contains("25 observations listed")) << r.out.toStdString();
}

TEST_F(FetchTest, AThrottleIsWaitedOutAndAServerErrorTriedAgain) {
    const struct {
        QJsonObject fault;
        const char* says;
        double atLeastSeconds; // between the two list requests
    } cases[] = {
        {{{"path", "/api/observations/"}, {"kind", "throttle"}, {"retry_after", 2}, {"times", 1}},
         "kestavo_satnogs: the server throttles requests (HTTP 429): waiting 2 s as it asks\n",
         2},
        {{{"path", "/api/observations/"}, {"kind", "status"}, {"status", 503}, {"times", 1}},
         "; trying again in 1 s\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        standin.reset();
        serve(1, 10);
        standin.fault(c.fault);
        const Result r = fetch();
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(c.says)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1);
        // The program asks twice: refused, then again after the wait. (Qt's HTTP layer may
        // on its own send a refused request once more at once, when the stand-in's HTTP/1.0
        // answer and its closing of the connection cross: that copy is not the program's.)
        const QJsonArray lists = standin.requestsTo("/api/observations/");
        ASSERT_GE(lists.size(), 2);
        EXPECT_LE(lists.size(), 3) << QJsonDocument(lists).toJson().toStdString();
        EXPECT_EQ(lists.first()["status"].toInt(), c.fault["kind"] == "throttle" ? 429 : 503);
        EXPECT_EQ(lists.last()["status"].toInt(), 200);
        EXPECT_GE(lists.last()["time"].toDouble() - lists.first()["time"].toDouble(),
                  c.atLeastSeconds);
        EXPECT_EQ(kept(1)->state, archive::ObservationState::Heard);
        QDir(dir.filePath("cache")).removeRecursively();
        QFile::remove(archivePath());
    }
}

TEST_F(FetchTest, ListFailuresEndTheRunWithOneLine) {
    standin.observations(manyWithoutAudio());
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(standin.refusedPort());
    const QString list = "/api/observations/?norad_cat_id=99999&transmitter_mode=CW";
    const QString asked = standin.url() + list;
    const struct {
        const char* what;
        QJsonObject fault; // none when empty
        QStringList args;
        QString says; // after "cannot list the observations: "
        int waits;    // lines said before it, each a wait
    } cases[] = {
        {"stall",
         {{"path", "/api/observations/"}, {"kind", "stall"}, {"seconds", 8}},
         {"--timeout", "1"},
         asked + ": no answer for 1 s (tried 3 times)",
         2},
        {"malformed",
         listFault("malformed_json"),
         {},
         "the observation list is not JSON (unterminated string at byte 37)",
         0},
        {"not found",
         {{"path", "/api/observations/"},
          {"kind", "status"},
          {"status", 404},
          {"body", R"({"detail": "Not found."})"},
          {"content_type", "application/json"}},
         {},
         asked + ": HTTP 404: Not found.",
         0},
        {"a redirect",
         {{"path", "/api/observations/"}, {"kind", "status"}, {"status", 302}},
         {},
         asked + ": HTTP 302, a redirect not followed",
         0},
        {"throttled throughout",
         {{"path", "/api/observations/"}, {"kind", "throttle"}, {"retry_after", 0}},
         {},
         asked + ": still throttled (HTTP 429) after waiting 5 times",
         5},
        {"refused", {}, {"--network", refused}, refused + list + ": Connection refused", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin.clearFaults();
        if (!c.fault.isEmpty())
            standin.fault(c.fault);
        const Result r = fetch(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The run ends with one line; a stall or a throttle has said before it what it was
        // waiting for.
        EXPECT_EQ(r.err.section('\n', -2, -2).toStdString(),
                  ("kestavo_satnogs: cannot list the observations: " + c.says).toStdString());
        EXPECT_EQ(r.err.count('\n'), c.waits + 1) << r.err.toStdString();
        EXPECT_FALSE(kept(1));
    }
}

TEST_F(FetchTest, BadAudioIsNeverHeardAndIsFetchedAgainNextTime) {
    const struct {
        const char* kind;
        const char* says;
    } cases[] = {
        {"truncate", "the answer was cut short"},
        {"html", "an HTML page was served in place of the audio"},
        {"corrupt_ogg", "the Ogg audio is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        standin.reset();
        QFile::remove(archivePath());
        QDir(dir.filePath("cache")).removeRecursively();
        serve(1, 10);
        standin.fault({{"path", "/media/" + audioPath(1, 10)}, {"kind", c.kind}});
        const Result bad = fetch();
        EXPECT_EQ(bad.status, 4);
        EXPECT_TRUE(bad.err.startsWith("kestavo_satnogs: observation 1 (2025-12-10T07:03:55Z, "
                                       "station 42 QZ9QZ-home): cannot fetch its audio: "))
            << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains(c.says)) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.endsWith("; it will be tried again on the next run\n"));
        EXPECT_EQ(bad.err.count('\n'), 1);
        EXPECT_FALSE(kept(1));
        EXPECT_EQ(cache().entryList({"*.ogg*"}, QDir::Files), QStringList())
            << "nothing of it kept";

        standin.clearFaults();
        const Result good = fetch();
        EXPECT_EQ(good.status, 0) << good.err.toStdString();
        EXPECT_EQ(framesOf(1).size(), 2u);
        // The program asks once in each run. (Qt's HTTP layer may on its own send the spoilt
        // download once more at once, when the stand-in's HTTP/1.0 answer and its closing of
        // the connection cross: that copy is not the program's.)
        const qsizetype downloads = standin.requestsTo("/media/").size();
        EXPECT_GE(downloads, 2);
        EXPECT_LE(downloads, 3);
    }
}

// Audio in the cache that cannot be heard (spoilt since it was fetched) is named in the line
// that reports it, and removed to be fetched afresh by the next run.
TEST_F(FetchTest, CachedAudioThatCannotBeHeardIsFetchedAgainNextTime) {
    QTemporaryDir files;
    for (const auto& c : audio::fixtures::unreadableRecordings(QDir(files.path()))) {
        if (!QFileInfo(c.path).isFile())
            continue; // nothing the cache could hold
        SCOPED_TRACE(c.path.toStdString());
        standin.reset();
        QFile::remove(archivePath());
        QDir(dir.filePath("cache")).removeRecursively();
        serve(1, 10);
        ASSERT_TRUE(cache().mkpath("."));
        const QString cached = cache().filePath(QFileInfo(audioPath(1, 10)).fileName());
        ASSERT_TRUE(QFile::copy(c.path, cached));
        const Result bad = fetch();
        EXPECT_EQ(bad.status, 4);
        EXPECT_EQ(bad.err, "kestavo_satnogs: observation 1 (2025-12-10T07:03:55Z, station 42 "
                           "QZ9QZ-home): cannot hear " +
                               cached + ": " + QString::fromStdString(c.reason) +
                               "; it will be tried again on the next run\n");
        EXPECT_FALSE(QFile::exists(cached));

        const Result good = fetch();
        EXPECT_EQ(good.status, 0) << good.err.toStdString();
        EXPECT_EQ(framesOf(1).size(), 2u);
    }
}

TEST_F(FetchTest, AudioThatCannotBeFetchedIsSaidInOneExactLine) {
    const QString address = standin.url() + "/media/" + audioPath(1, 10);
    const QString part =
        dir.filePath("cache/kestavo_cw/satnogs/" + QFileInfo(audioPath(1, 10)).fileName()) +
        ".part";
    const QString said = "kestavo_satnogs: observation 1 (2025-12-10T07:03:55Z, station 42 "
                         "QZ9QZ-home): cannot fetch its audio: ";
    const QString again = "; it will be tried again on the next run\n";
    // What stands in the way of the download, in the cache.
    enum class InTheWay { Nothing, FileForTheFolder, FolderForThePart };
    const struct {
        const char* what;
        QJsonObject fault; // on the audio; none when empty
        QString link;      // the observation's audio; the served file when empty
        InTheWay inTheWay;
        QString reason;
    } cases[] = {
        {"a web page",
         {{"kind", "html"}},
         {},
         InTheWay::Nothing,
         address + ": an HTML page was served in place of the audio"},
        {"cut short",
         {{"kind", "truncate"}, {"keep", 1000}},
         {},
         InTheWay::Nothing,
         address + QStringLiteral(": the answer was cut short (1000 of %1 bytes)")
                       .arg(beaconOgg().size())},
        // Said at the address it failed at, where the link's redirect led.
        {"a redirect to nothing",
         {},
         "/archive/download/" + audioPath(1, 10),
         InTheWay::Nothing,
         standin.url() + "/media/archive/" + audioPath(1, 10) + ": HTTP 404"},
        {"no cache folder",
         {},
         {},
         InTheWay::FileForTheFolder,
         "cannot create the folder " + dir.filePath("cache/kestavo_cw/satnogs") +
             ": Not a directory"},
        {"no download file",
         {},
         {},
         InTheWay::FolderForThePart,
         "cannot write " + part + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin.reset();
        QFile::remove(archivePath());
        QDir(dir.filePath("cache")).removeRecursively();
        if (c.inTheWay == InTheWay::FileForTheFolder) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath("cache")));
            QFile blocker(dir.filePath("cache/kestavo_cw"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else if (c.inTheWay == InTheWay::FolderForThePart) {
            ASSERT_TRUE(QDir().mkpath(part));
        }
        standin.media(audioPath(1, 10), beaconOgg());
        standin.observations(
            {observation(1, 10, c.link.isEmpty() ? "/media/" + audioPath(1, 10) : c.link)});
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            fault["path"] = "/media/" + audioPath(1, 10);
            standin.fault(fault);
        }
        const Result r = fetch();
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err.toStdString(), (said + c.reason + again).toStdString());
    }
    QFile::remove(dir.filePath("cache/kestavo_cw"));
}
