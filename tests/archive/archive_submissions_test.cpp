// Frames to send to SatNOGS DB: only what the operator's own station heard at a known time,
// never a line heard in a SatNOGS observation, and each frame once per database; a file of
// the schema before submissions gains the table with its rows untouched.
#include "archive/archive_schema.h"
#include "archive/telemetry_archive.h"
#include "tests/archive/archive_support.h"

#include <sqlite3.h>

using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

constexpr const char* kDb = "https://db.satnogs.org";

LineInput approximate(LineInput l) {
    l.approximate = true;
    return l;
}

std::vector<FrameToSubmit> due(TelemetryArchive& a, const SubmitQuery& q,
                               SubmitSkips* skips = nullptr) {
    std::vector<FrameToSubmit> out;
    EXPECT_FALSE(a.framesToSubmit(q, out, skips).failed());
    return out;
}

SubmissionRecord answered(const FrameToSubmit& f, const char* db, int status) {
    return {f.key,   db,     kNoon + 3600000, f.heardMs,
            "QZ9QZ", "4153", status,          status == 201 ? "" : "bad frame"};
}

using Submissions = ArchiveTest;

} // namespace

TEST_F(Submissions, OnlyOwnReceptionsOfAKnownTimeAreDueAndNeverObservationLines) {
    struct Case {
        const char* what;
        std::vector<LineInput> lines;
        bool due;
        std::int64_t heardMs; // when due
        SubmitSkips skips;
    };
    const Case cases[] = {
        {"live", {line(kAs2, kNoon)}, true, kNoon, {}},
        {"typed", {line(kAs1, kNoon, SourceKind::Typed, "typed")}, true, kNoon, {}},
        {"recording, the earliest own time sent",
         {line(kAs3, kNoon + 2000, SourceKind::Recording, "pass.ogg", 2000),
          line(kAs3, kNoon + 500, SourceKind::Live, "hw:1")},
         true,
         kNoon + 500,
         {}},
        {"estimated time only",
         {approximate(line(kAs4, kNoon, SourceKind::Recording, "x.wav"))},
         false,
         0,
         {1, 0}},
        {"estimated and known: the known time",
         {approximate(line(kAs4, kNoon, SourceKind::Recording, "x.wav")), line(kAs4, kNoon + 3000)},
         true,
         kNoon + 3000,
         {}},
        {"a SatNOGS observation only",
         {line(kAs5, kNoon, SourceKind::Satnogs, "observation 7")},
         false,
         0,
         {}},
        {"heard live and in an observation",
         {line(kAs5, kNoon, SourceKind::Satnogs, "observation 7"), line(kAs5, kNoon + 1000)},
         false,
         0,
         {0, 1}},
        {"read from SatNOGS DB",
         {line(kAs2, kNoon, SourceKind::SatnogsDb, "QZ1AA-JN49")},
         false,
         0,
         {}},
        {"a telemetry CSV", {line(kAs2, kNoon, SourceKind::Import, "old.csv")}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir fresh;
        ArchiveError error;
        auto a = TelemetryArchive::open(fresh.filePath("t.sqlite").toStdString(), error);
        ASSERT_TRUE(a) << error.message;
        ASSERT_FALSE(a->add(c.lines).failed());
        SubmitSkips skips;
        const auto frames = due(*a, {kDb}, &skips);
        ASSERT_EQ(frames.size(), c.due ? 1u : 0u);
        if (c.due) {
            EXPECT_EQ(frames[0].heardMs, c.heardMs);
            EXPECT_EQ(frames[0].text, c.lines.front().text);
        }
        EXPECT_EQ(skips.timeUnknown, c.skips.timeUnknown);
        EXPECT_EQ(skips.inObservation, c.skips.inObservation);
    }
}

TEST_F(Submissions, AnAnsweredFrameIsNoLongerDueToThatDatabaseOnly) {
    auto a = openArchive();
    ASSERT_FALSE(
        a->add(std::vector<LineInput>{line(kAs2, kNoon), line(kAs3, kNoon + 60000)}).failed());
    const auto frames = due(*a, {kDb});
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_FALSE(a->recordSubmission(answered(frames[0], kDb, 201)).failed());
    ASSERT_FALSE(a->recordSubmission(answered(frames[1], kDb, 400)).failed());

    EXPECT_TRUE(due(*a, {kDb}).empty()) << "a refusal is not sent again either";
    EXPECT_EQ(due(*a, {"http://127.0.0.1:8000"}).size(), 2u);
    std::vector<SubmissionRecord> kept;
    ASSERT_FALSE(a->submissions(kept).failed());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].status, 400);
    EXPECT_EQ(kept[1].detail, "bad frame");
    EXPECT_EQ(kept[0].timestampMs, kNoon);
    EXPECT_EQ(kept[0].source, "QZ9QZ");
}

TEST_F(Submissions, TheSpanSelectsByTheTimeHeard) {
    auto a = openArchive();
    ASSERT_FALSE(
        a->add(std::vector<LineInput>{line(kAs2, kNoon), line(kAs3, kNoon + 60000)}).failed());
    const auto frames = due(*a, {kDb, kNoon + 1, kNoon + 60000});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, kAs3);
}

TEST_F(Submissions, AThirdSchemaFileGainsSubmissionsWithItsRowsUntouched) {
    const std::string path = pathOf("v3.sqlite");
    writeOlderFile(path, 3, R"sql(
            INSERT INTO frames VALUES (3, 1714564800000, 0, 0, 'AS3 1 0 1 1 8C 0', NULL, NULL);
            INSERT INTO sources VALUES (7, 1, 'hw:1');
            INSERT INTO sources VALUES (8, 5, 'observation 9 at station 4');
            INSERT INTO receptions VALUES (3, 1714564800000, 0, 7, 1714564800000, NULL, 0);
            INSERT INTO stations VALUES (4, 'QTH', 1, 2, 3);
            INSERT INTO observations VALUES (9, 1, 2, 4, 'satnogs_9.ogg', 3, 1, 8);
        )sql");
    auto a = openArchive("v3.sqlite");
    ASSERT_TRUE(a);
    std::optional<ObservationRecord> o;
    ASSERT_FALSE(a->observation(9, o).failed());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->audioName, "satnogs_9.ogg");
    const auto frames = due(*a, {kDb});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, kAs3);
    ASSERT_FALSE(a->recordSubmission(answered(frames[0], kDb, 201)).failed());
    EXPECT_TRUE(due(*a, {kDb}).empty());
}
