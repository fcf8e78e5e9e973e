// kestavo_satnogs submit end to end on the stand-in: each frame the operator's station heard
// POSTed once in exactly the form SatNOGS DB takes, nothing heard in a SatNOGS observation,
// a dry run sending and remembering nothing, no callsign or position no submission, a
// refusal reported and kept, a failing server tried again and then left for the next run, and
// an answer no frame would get past ending the run in one line.
#include "tests/satnogs/client/db_support.h"

#include <QUrlQuery>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

TEST_F(DbTest, EachOwnFramePostedOnceInEveryFieldsFormAndASecondRunSendsNothing) {
    heardLines();
    const Result r = run(submitArgs(station()));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "2025-12-20T07:04:00.250Z AS2 00 01 2A 0 0123 8F 0: sent\n"
              "2025-12-20T07:05:00.250Z AS1 HELLO DE QZ9QZ: sent\n"
              "2 frames due: 2 sent, 0 refused, 0 left for the next run; 0 heard at an "
              "estimated time only and 0 heard in SatNOGS observations not sent\n");

    const QJsonArray posts = standin.requests();
    ASSERT_EQ(posts.size(), 2) << "the observation's line is not sent";
    const QStringList frames = {"415332203030203031203241203020303132332038462030",
                                "4153312048454C4C4F20444520515A39515A"};
    const QStringList times = {"2025-12-20T07:04:00.250Z", "2025-12-20T07:05:00.250Z"};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject p = posts[i].toObject();
        SCOPED_TRACE(i);
        EXPECT_EQ(p["method"].toString(), "POST");
        EXPECT_EQ(p["path"].toString(), "/api/telemetry/");
        EXPECT_EQ(p["query_string"].toString(), "");
        EXPECT_EQ(p["content_type"].toString(), "application/x-www-form-urlencoded");
        EXPECT_FALSE(p["headers"].toObject().contains("Authorization"));
        EXPECT_EQ(p["status"].toInt(), 201);
        const QJsonObject form = p["form"].toObject();
        EXPECT_EQ(form.keys(), (QStringList{"frame", "latitude", "locator", "longitude", "noradID",
                                            "source", "timestamp", "version"}));
        EXPECT_EQ(form["noradID"].toString(), "99999");
        EXPECT_EQ(form["source"].toString(), "QZ9QZ");
        EXPECT_EQ(form["timestamp"].toString(), times[i]);
        EXPECT_EQ(form["frame"].toString(), frames[i]);
        EXPECT_EQ(form["locator"].toString(), "longLat");
        EXPECT_EQ(form["longitude"].toString(), "8.95564W");
        EXPECT_EQ(form["latitude"].toString(), "49.73145N");
        EXPECT_EQ(form["version"].toString(), KESTAVO_VERSION);
    }

    std::vector<archive::SubmissionRecord> kept;
    ASSERT_FALSE(openArchive()->submissions(kept).failed());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].db, standin.url().toStdString());
    EXPECT_EQ(kept[0].status, 201);
    EXPECT_EQ(kept[0].frame, frames[0].toStdString());

    const Result again = run(submitArgs(station()));
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.startsWith("0 frames due: 0 sent")) << again.out.toStdString();
    EXPECT_EQ(standin.requests().size(), 2) << "a second run sends nothing";
}

TEST_F(DbTest, ADryRunPrintsTheRequestsWithoutTheKeyAndSendsAndKeepsNothing) {
    heardLines();
    writeConfig("callsign = QZ9QZ\nlatitude = -33.86\nlongitude = 151.21\ntoken = "
                "ini-secret-key\n");
    ::setenv("SATNOGS_DB_TOKEN", "env-secret-key", 1);
    const Result r = run(submitArgs({"--dry-run"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString url = standin.url() + "/api/telemetry/";
    EXPECT_EQ(r.out,
              "POST " + url +
                  " noradID=99999&source=QZ9QZ&timestamp=2025-12-20T07%3A04%3A00.250Z"
                  "&frame=415332203030203031203241203020303132332038462030&locator=longLat"
                  "&longitude=151.21000E&latitude=33.86000S&version=" KESTAVO_VERSION "\n"
                  "POST " +
                  url +
                  " noradID=99999&source=QZ9QZ&timestamp=2025-12-20T07%3A05%3A00.250Z"
                  "&frame=4153312048454C4C4F20444520515A39515A&locator=longLat"
                  "&longitude=151.21000E&latitude=33.86000S&version=" KESTAVO_VERSION "\n"
                  "2 frames would be sent (a dry run: nothing sent or remembered); 0 heard at an "
                  "estimated time only and 0 heard in SatNOGS observations not sent\n");
    EXPECT_FALSE(r.out.contains("secret") || r.err.contains("secret"));
    EXPECT_EQ(standin.requests().size(), 0);
    std::vector<archive::SubmissionRecord> kept;
    ASSERT_FALSE(openArchive()->submissions(kept).failed());
    EXPECT_TRUE(kept.empty());
}

TEST_F(DbTest, WithoutACallsignOrAPositionOrAtZeroNothingIsSent) {
    heardLines();
    struct Case {
        const char* what;
        QByteArray config;
        QStringList args;
        const char* why; // in standard error
    };
    const Case cases[] = {
        {"no callsign", "", {"--lat", "49.7", "--lon", "8.9"}, "submit needs your callsign"},
        {"no position", "callsign = QZ9QZ\n", {}, "submit needs your station's position"},
        {"no longitude",
         "",
         {"--callsign", "QZ9QZ", "--lat", "49.7"},
         "submit needs your station's position"},
        {"at 0,0 from the file",
         "callsign = QZ9QZ\nlatitude = 0\nlongitude = 0\n",
         {},
         "the position 0,0 is no station's"},
        {"at 0,0 from the options",
         "latitude = 49\nlongitude = 8\n",
         {"--callsign", "QZ9QZ", "--lat", "0", "--lon", "0"},
         "the position 0,0 is no station's"},
        {"a callsign with a blank",
         "",
         {"--callsign", "QZ9 QZ", "--lat", "1", "--lon", "1"},
         "--callsign needs a callsign"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeConfig(c.config);
        const Result r = run(submitArgs(c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.why)) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(standin.requests().size(), 0);

    // The file's settings are enough, and the options win over them.
    writeConfig("callsign = QZ1AA\nlatitude = 10\nlongitude = 20\n");
    const Result r = run(submitArgs({"--callsign", "QZ9QZ", "--until", "2025-12-20T07:05:00Z"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray posts = standin.requests();
    ASSERT_EQ(posts.size(), 1) << "--until leaves the typed line out";
    const QJsonObject form = posts[0]["form"].toObject();
    EXPECT_EQ(form["source"].toString(), "QZ9QZ");
    EXPECT_EQ(form["latitude"].toString(), "10.00000N");
    EXPECT_EQ(form["longitude"].toString(), "20.00000E");
}

TEST_F(DbTest, ARefusedFrameIsReportedKeptAndNotSentAgain) {
    heardLines();
    standin.fault({{"path", "/api/telemetry/"},
                   {"method", "POST"},
                   {"kind", "status"},
                   {"status", 400},
                   {"body", R"({"frame": ["Enter a valid value."]})"},
                   {"content_type", "application/json"},
                   {"times", 1}});
    const Result r = run(submitArgs(station()));
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("2025-12-20T07:04:00.250Z AS2 00 01 2A 0 0123 8F 0: refused "
                                 "(HTTP 400: {\"frame\":[\"Enter a valid value.\"]}); not sent "
                                 "again\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2 frames due: 1 sent, 1 refused, 0 left"));
    EXPECT_EQ(standin.requests().size(), 2) << "a refusal is not tried again";

    const Result again = run(submitArgs(station()));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(standin.requests().size(), 2);
}

TEST_F(DbTest, AFailingServerIsTriedAgainThenTheRestIsLeftForTheNextRun) {
    heardLines();
    standin.fault({{"path", "/api/telemetry/"},
                   {"method", "POST"},
                   {"kind", "status"},
                   {"status", 500},
                   {"times", 3}});
    const Result r = run(submitArgs(station()));
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "2025-12-20T07:04:00.250Z AS2 00 01 2A 0 0123 8F 0: not sent: " +
                                       standin.url().toStdString() +
                                       "/api/telemetry/: HTTP 500 (tried 3 times); it and 1 more "
                                       "are left for the next run\n"
                                       "2 frames due: 0 sent, 0 refused, 2 left for the next run; "
                                       "0 heard at an estimated time only and 0 heard in SatNOGS "
                                       "observations not sent\n");
    EXPECT_TRUE(r.err.contains("HTTP 500; trying again")) << r.err.toStdString();
    EXPECT_EQ(standin.requests().size(), 3) << "tried three times, the next frame not at all";

    const Result next = run(submitArgs(station()));
    EXPECT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains("2 frames due: 2 sent")) << next.out.toStdString();
    EXPECT_EQ(standin.requests().size(), 5);
}

TEST_F(DbTest, AnUnreachableDatabaseLeavesEveryFrameForTheNextRun) {
    heardLines();
    const Result r =
        run({"submit", "--norad", "99999", "--db",
             QStringLiteral("http://127.0.0.1:%1").arg(standin.refusedPort()), "--archive",
             archivePath(), "--callsign", "QZ9QZ", "--lat", "1", "--lon", "1"});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    std::vector<archive::SubmissionRecord> kept;
    ASSERT_FALSE(openArchive()->submissions(kept).failed());
    EXPECT_TRUE(kept.empty());
}

TEST_F(DbTest, AnAnswerNoFrameWouldGetPastEndsTheRunInOneLine) {
    heardLines();
    standin.fault({{"path", "/api/telemetry/"},
                   {"method", "POST"},
                   {"kind", "status"},
                   {"status", 403},
                   {"body", R"({"detail": "Not allowed."})"},
                   {"content_type", "application/json"}});
    const Result r = run(submitArgs(station()));
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(r.err.toStdString(),
              "kestavo_satnogs: the database did not take a frame: " + standin.url().toStdString() +
                  "/api/telemetry/: HTTP 403: Not allowed.\n");
    EXPECT_EQ(standin.requests().size(), 1) << "the other frame is not sent";
}
