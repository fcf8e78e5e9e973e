// kestavo_satnogs fetch end to end on the stand-in: the list asked for exactly, every line
// filed with its observation and station at the observation's start plus its offset, a
// second run doing nothing, an observation without audio taken up once it has some, a
// killed run finished by the next with nothing filed twice, Ctrl+C ending a run at once as
// the signal always has, and the key kept to the Network.
#include "archive/time/utc_time.h"
#include "tests/satnogs/client/fetch_support.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUrlQuery>
#include <csignal>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

std::int64_t startMs(int day) {
    return *archive::parseUtc(passStart(day).toStdString());
}

// Waits while `run` runs until the archive at `path` holds observation `id`; false when it
// never does.
bool awaitFiled(const QProcess& run, const QString& path, std::int64_t id) {
    constexpr int kPatienceMs = 60000;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kPatienceMs && run.state() == QProcess::Running) {
        QThread::msleep(100);
        if (!QFile::exists(path))
            continue;
        archive::ArchiveError error;
        archive::OpenOptions readOnly;
        readOnly.readOnly = true;
        auto a = archive::TelemetryArchive::open(path.toStdString(), error, readOnly);
        std::optional<archive::ObservationRecord> o;
        if (a && !a->observation(id, o).failed() && o)
            return true;
    }
    return false;
}

} // namespace

TEST_F(FetchTest, ListsExactlyThenFilesEachLineWithItsObservationAndStation) {
    serve(1, 10);
    standin.observations({observation(2, 11, QJsonValue::Null)});
    const Result r = fetch({"--since", "2025-12-01", "--until", "2025-12-31T12:00:00Z", "--station",
                            "42", "--status", "good"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "") << "no terminal, no progress";
    // Each observation is told as it is done: the one without audio while the other is heard.
    EXPECT_EQ(r.out.toStdString(),
              "observation 2 (2025-12-11T07:03:55Z, station 42 QZ9QZ-home): no audio "
              "yet, tried again on the next run\n"
              "observation 1 (2025-12-10T07:03:55Z, station 42 QZ9QZ-home): 2 lines, "
              "2 new frames\n"
              "2 observations listed: 1 heard (2 lines, 2 new frames), 0 heard before, 1 "
              "without audio yet, 0 left to try again\n");

    const QJsonArray lists = standin.requestsTo("/api/observations");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0]["method"].toString(), "GET");
    EXPECT_EQ(lists[0]["path"].toString(), "/api/observations/");
    EXPECT_EQ(lists[0]["query_string"].toString(),
              "norad_cat_id=99999&transmitter_mode=CW&start=2025-12-01T00:00:00Z"
              "&start__lt=2025-12-31T12:00:00Z&ground_station=42&status=good");
    EXPECT_FALSE(lists[0]["headers"].toObject().contains("Authorization"));

    const auto one = kept(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->state, archive::ObservationState::Heard);
    EXPECT_EQ(one->audioName, "satnogs_1_2025-12-10T07-03-55.ogg");
    EXPECT_EQ(one->stationId, 42);
    const auto two = kept(2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->state, archive::ObservationState::NoAudioYet);

    auto store = openArchive();
    std::optional<archive::StationRecord> station;
    ASSERT_FALSE(store->station(42, station).failed());
    ASSERT_TRUE(station);
    EXPECT_EQ(station->name, "QZ9QZ-home");
    EXPECT_EQ(station->lat, 49.73);
    std::vector<archive::StoredFrame> frames;
    ASSERT_FALSE(store->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 2u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].text, kBeaconLines[int(i)].toStdString());
        std::vector<archive::Reception> receptions;
        ASSERT_FALSE(store->receptions(frames[i].key, receptions).failed());
        ASSERT_EQ(receptions.size(), 1u);
        EXPECT_EQ(receptions[0].source, archive::SourceKind::Satnogs);
        EXPECT_EQ(receptions[0].sourceName, "observation 1 at station 42");
        ASSERT_TRUE(receptions[0].offsetMs);
        EXPECT_EQ(receptions[0].timeMs, startMs(10) + *receptions[0].offsetMs);
    }
    EXPECT_FALSE(cache().exists("satnogs_1_2025-12-10T07-03-55.ogg")) << "removed once filed";
}

TEST_F(FetchTest, ASecondRunDoesNothingButTakesUpAudioThatCameSince) {
    serve(1, 10);
    standin.observations({observation(2, 11, QJsonValue::Null)});
    ASSERT_EQ(fetch().status, 0);
    const qsizetype before = standin.requests().size();

    const Result again = fetch();
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, "observation 2 (2025-12-11T07:03:55Z, station 42 QZ9QZ-home): no audio "
                         "yet, tried again on the next run\n"
                         "2 observations listed: 0 heard (0 lines, 0 new frames), 1 heard "
                         "before, 1 without audio yet, 0 left to try again\n");
    const QJsonArray requests = standin.requests();
    ASSERT_EQ(requests.size(), before + 1) << "the list, and nothing else";
    EXPECT_EQ(requests.last()["path"].toString(), "/api/observations/");

    serve(2, 11);
    const Result later = fetch();
    EXPECT_EQ(later.status, 0) << later.err.toStdString();
    EXPECT_EQ(kept(2)->state, archive::ObservationState::Heard);
    EXPECT_EQ(framesOf(2).size(), 2u);
    EXPECT_EQ(standin.requestsTo("/media/").size(), 2) << "each audio fetched once";
}

TEST_F(FetchTest, AnArchivedObservationsAudioComesThroughTheRedirect) {
    standin.media("archive/satnogs-observations-1/satnogs_7_2025-12-12T07-03-55.ogg", beaconOgg());
    QJsonObject o = observation(7, 12, QJsonValue::Null);
    o["archived"] = true;
    o["archive_url"] = "/archive/download/satnogs-observations-1/"
                       "satnogs_7_2025-12-12T07-03-55.ogg";
    standin.observations({o});
    const Result r = fetch({"--keep-audio"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(framesOf(7).size(), 2u);
    EXPECT_TRUE(cache().exists("satnogs_7_2025-12-12T07-03-55.ogg"));
}

TEST_F(FetchTest, AKilledRunIsFinishedByTheNextWithNothingFiledTwice) {
    for (int id = 1; id <= 3; ++id)
        serve(id, 10 + id);
    // The second audio is slow to come: the run is surely under way when it is killed.
    standin.fault({{"path", "/media/" + audioPath(2, 12)}, {"kind", "stall"}, {"seconds", 20}});
    QProcess run;
    run.start(QStringLiteral(KESTAVO_SATNOGS_PATH), fetchArgs());
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(awaitFiled(run, archivePath(), 1)) << "the first observation was never filed";
    run.kill();
    run.waitForFinished();
    EXPECT_FALSE(kept(2)) << "killed before the second was filed";

    standin.clearFaults();
    const Result next = fetch();
    EXPECT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_NE(next.out.indexOf("3 observations listed: 2 heard (4 lines, 4 new frames), 1 heard "
                               "before"),
              -1)
        << next.out.toStdString();
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(framesOf(id).size(), 2u) << "observation " << id;
    std::int64_t frames = 0, receptions = 0;
    ASSERT_FALSE(openArchive()->counts(frames, receptions).failed());
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(receptions, 6);
    EXPECT_EQ(standin.requestsTo("/media/" + audioPath(1, 11)).size(), 1)
        << "the first audio is not fetched again";
}

TEST_F(FetchTest, AKeyIsNeverSentInTheClearToAnotherHost) {
    // A plain http address that is not this machine (TEST-NET, which nothing answers): the
    // list is not asked at all, and the run says why without the key.
    ::setenv("SATNOGS_NETWORK_TOKEN", "a-key-4242", 1);
    const Result r =
        runProgram(QStringLiteral(KESTAVO_SATNOGS_PATH),
                   {"fetch", "--norad", QString::number(kNorad), "--network", "http://192.0.2.1:9/",
                    "--archive", archivePath(), "--timeout", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestavo_satnogs: cannot list the observations: "
                     "http://192.0.2.1:9/api/observations/?norad_cat_id=99999&transmitter_mode=CW: "
                     "not asked: an API key goes only over https (or to this machine), and this "
                     "address is plain http\n");
    EXPECT_FALSE(r.err.contains("a-key-4242"));
    EXPECT_FALSE(r.out.contains("a-key-4242"));
}

TEST_F(FetchTest, TheKeyGoesToTheListOnlyAndIsNeverShown) {
    serve(1, 10);
    const QString key = standin.networkToken();
    ::setenv("SATNOGS_NETWORK_TOKEN", key.toUtf8().constData(), 1);
    const Result r = fetch();
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(key));
    EXPECT_FALSE(r.err.contains(key));
    for (const QJsonValue& request : standin.requests()) {
        const QJsonObject headers = request["headers"].toObject();
        const QString path = request["path"].toString();
        if (path.startsWith("/api/"))
            EXPECT_EQ(headers["Authorization"].toString(), "Token " + key);
        else
            EXPECT_FALSE(headers.contains("Authorization")) << path.toStdString();
    }
    QFile archiveFile(archivePath());
    ASSERT_TRUE(archiveFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(archiveFile.readAll().contains(key.toUtf8()));

    // A key the Network refuses is said so, without the key.
    ::setenv("SATNOGS_NETWORK_TOKEN", "not-the-key-4242", 1);
    const Result refused = fetch();
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("HTTP 401")) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("not-the-key-4242"));
}

TEST_F(FetchTest, CtrlCEndsARunAtOnceByTheSignalAndTheNextFinishesIt) {
    serve(1, 11);
    serve(2, 12);
    // The second audio stalls part way for longer than the bound: Ctrl+C comes during it.
    constexpr int kStallSeconds = 30;
    constexpr int kCtrlCBoundMs = 5000;
    standin.fault({{"path", "/media/" + audioPath(2, 12)},
                   {"kind", "stall_after"},
                   {"seconds", kStallSeconds},
                   {"times", 1}});
    QProcess run;
    run.start(QStringLiteral(KESTAVO_SATNOGS_PATH), fetchArgs());
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(awaitFiled(run, archivePath(), 1)) << "the first observation was never filed";
    while (run.state() == QProcess::Running &&
           standin.requestsTo("/media/" + audioPath(2, 12)).isEmpty())
        QThread::msleep(10);
    ::kill(static_cast<pid_t>(run.processId()), SIGINT);
    ASSERT_TRUE(run.waitForFinished(kCtrlCBoundMs)) << "Ctrl+C did not end the run at once";
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit) << "ended by the signal, with no handler";
    EXPECT_EQ(run.readAllStandardError(), "");
    EXPECT_FALSE(run.readAllStandardOutput().contains("observations listed")) << "no summary";
    EXPECT_FALSE(kept(2));

    const Result next = nextRun();
    EXPECT_NE(next.out.indexOf("2 observations listed: 1 heard (2 lines, 2 new frames), 1 heard "
                               "before"),
              -1)
        << next.out.toStdString();
    EXPECT_EQ(framesOf(2).size(), 2u);
}
