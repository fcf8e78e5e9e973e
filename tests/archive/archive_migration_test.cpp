// The archive's schema steps: a file written with the first schema is brought up to date on
// opening, its frames and receptions carried over.
#include "archive/archive_schema.h"
#include "archive/telemetry_archive.h"
#include "tests/archive/archive_support.h"

#include <sqlite3.h>

using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

class Migration : public ArchiveTest {
protected:
    // Writes a file as the first schema left it, holding one AS2 frame heard live and from
    // its recording.
    void writeFirstSchemaFile(const std::string& path) {
        writeOlderFile(path, 1, R"sql(
            INSERT INTO frames VALUES (2, 1714564800000, 0, 0, 'AS2 00 01 2A 0 0123 8F 0',
                                       NULL, NULL);
            INSERT INTO receptions VALUES (2, 1714564800000, 0, 1, 'hw:1', 1714564800000,
                                           NULL, 0);
            INSERT INTO receptions VALUES (2, 1714564800000, 0, 2, 'pass.ogg', 1714564801500,
                                           61500, 0);
        )sql");
    }
};

int userVersion(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    const int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return version;
}

} // namespace

TEST_F(Migration, AFirstSchemaFileIsBroughtUpToDateWithItsRows) {
    const std::string path = pathOf("old.sqlite");
    writeFirstSchemaFile(path);
    ASSERT_EQ(userVersion(path), 1);

    auto archive = openArchive("old.sqlite");
    ASSERT_TRUE(archive);
    EXPECT_EQ(userVersion(path), currentSchemaVersion());
    std::vector<StoredFrame> frames;
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 1u);
    std::vector<Reception> receptions;
    ASSERT_FALSE(archive->receptions(frames[0].key, receptions).failed());
    ASSERT_EQ(receptions.size(), 2u);
    EXPECT_EQ(receptions[0].sourceName, "hw:1");
    EXPECT_EQ(receptions[1].source, SourceKind::Recording);
    EXPECT_EQ(receptions[1].sourceName, "pass.ogg");
    EXPECT_EQ(receptions[1].offsetMs, 61500);

    // The carried-over receptions still tell a second reading of the recording apart.
    AddOutcome outcome;
    ASSERT_FALSE(
        archive->add(line(kAs2, kNoon + 1500, SourceKind::Recording, "pass.ogg", 61500), &outcome)
            .failed());
    EXPECT_EQ(outcome, AddOutcome::AlreadyKnown);
}

TEST_F(Migration, ASecondSchemaFileGainsObservationsWithItsRowsUntouched) {
    const std::string path = pathOf("v2.sqlite");
    writeOlderFile(path, 2, R"sql(
            INSERT INTO frames VALUES (3, 1714564800000, 0, 0, 'AS3 1 0 1 1 8C 0', NULL, NULL);
            INSERT INTO sources VALUES (7, 2, 'pass.ogg');
            INSERT INTO receptions VALUES (3, 1714564800000, 0, 7, 1714564800000, 1200, 0);
        )sql");
    ASSERT_EQ(userVersion(path), 2);

    auto archive = openArchive("v2.sqlite");
    ASSERT_TRUE(archive);
    EXPECT_EQ(userVersion(path), currentSchemaVersion());
    std::vector<StoredFrame> frames;
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, kAs3);
    std::vector<Reception> receptions;
    ASSERT_FALSE(archive->receptions(frames[0].key, receptions).failed());
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].sourceName, "pass.ogg");
    EXPECT_EQ(receptions[0].offsetMs, 1200);

    // The new tables are there, empty, and take an observation.
    std::optional<ObservationRecord> none;
    ASSERT_FALSE(archive->observation(1, none).failed());
    EXPECT_FALSE(none);
    const ObservationRecord o{
        1, kNoon, kNoon + 600000, 5, "satnogs_1.ogg", kNoon, ObservationState::Heard};
    ASSERT_FALSE(archive->fileObservation(o, StationRecord{5, "QTH", 1, 2, 3}, {}).failed());
    EXPECT_EQ(countsOf(*archive), std::make_pair(std::int64_t{1}, std::int64_t{1}));
}

TEST_F(Migration, EveryStepRunsOnAnEmptyFileAndOpeningAgainChangesNothing) {
    auto first = openArchive();
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->add(line(kAs3, kNoon)).failed());
    first.reset();
    auto second = openArchive();
    ASSERT_TRUE(second);
    EXPECT_EQ(countsOf(*second), std::make_pair(std::int64_t{1}, std::int64_t{1}));
    EXPECT_EQ(userVersion(pathOf("telemetry.sqlite")), currentSchemaVersion());
}

TEST_F(Migration, AFourthSchemaFileGainsSettledListsWithItsObservationsUntouched) {
    const std::string path = pathOf("v4.sqlite");
    writeOlderFile(path, 4, R"sql(
            INSERT INTO observations VALUES (9, 1714564800000, 1714565400000, 42,
                                             'satnogs_9.ogg', 1714566000000, 1, NULL);
            INSERT INTO observations VALUES (10, 1714651200000, 1714651800000, 42, '', NULL,
                                             2, NULL);
        )sql");
    ASSERT_EQ(userVersion(path), 4);

    auto archive = openArchive("v4.sqlite");
    ASSERT_TRUE(archive);
    EXPECT_EQ(userVersion(path), currentSchemaVersion());
    std::optional<ObservationRecord> heard, waiting;
    ASSERT_FALSE(archive->observation(9, heard).failed());
    ASSERT_FALSE(archive->observation(10, waiting).failed());
    ASSERT_TRUE(heard && waiting);
    EXPECT_EQ(heard->state, ObservationState::Heard);
    EXPECT_EQ(heard->audioName, "satnogs_9.ogg");
    EXPECT_EQ(waiting->state, ObservationState::NoAudioYet);

    // The new table is empty, keeps a span per list, and forgets one.
    const std::string list = "https://n.example/api/observations/?norad_cat_id=99999";
    std::optional<SettledSpan> span;
    ASSERT_FALSE(archive->settledSpan(list, span).failed());
    EXPECT_FALSE(span);
    const SettledSpan fromStart{std::nullopt, kNoon};
    const SettledSpan bounded{kNoon - 86'400'000, kNoon};
    ASSERT_FALSE(archive->setSettledSpan(list, fromStart).failed());
    ASSERT_FALSE(archive->setSettledSpan(list + "&status=good", bounded).failed());
    ASSERT_FALSE(archive->settledSpan(list, span).failed());
    EXPECT_EQ(span, fromStart);
    ASSERT_FALSE(archive->settledSpan(list + "&status=good", span).failed());
    EXPECT_EQ(span, bounded);
    ASSERT_FALSE(archive->setSettledSpan(list, std::nullopt).failed());
    ASSERT_FALSE(archive->settledSpan(list, span).failed());
    EXPECT_FALSE(span);
}
