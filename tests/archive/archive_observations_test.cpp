// SatNOGS observations in the archive: each line heard in one leads back to it and its
// station, filing it again adds nothing, and an observation waiting for its audio is kept
// as such until it is heard.
#include "archive/telemetry_archive.h"
#include "tests/archive/archive_support.h"

using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

constexpr std::int64_t kPassMs = 600000; // a ten-minute pass

ObservationRecord heard(std::int64_t id, std::int64_t station) {
    return {id,
            kNoon,
            kNoon + kPassMs,
            station,
            "satnogs_" + std::to_string(id) + ".ogg",
            kNoon + 2 * kPassMs,
            ObservationState::Heard};
}

// Lines as a recording's hearing gives them; the archive sets their source.
std::vector<LineInput> passLines(std::int64_t shiftMs = 0) {
    return {line(kAs2, kNoon + 1000 + shiftMs, SourceKind::Recording, "ignored", 1000),
            line(kAs1, kNoon + 9000 + shiftMs, SourceKind::Recording, "ignored", 9000)};
}

using Observations = ArchiveTest;

} // namespace

TEST_F(Observations, EachLineLeadsBackToItsObservationAndStation) {
    auto archive = openArchive();
    const StationRecord qth{42, "QZ9QZ-home", 49.7, 8.9, 120};
    ASSERT_FALSE(archive->fileObservation(heard(1001, 42), qth, passLines()).failed());

    std::vector<FrameKey> keys;
    ASSERT_FALSE(archive->observationFrames(1001, keys).failed());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].kind, FrameKind::AS2);
    EXPECT_EQ(keys[1].kind, FrameKind::AS1);
    std::vector<Reception> receptions;
    ASSERT_FALSE(archive->receptions(keys[0], receptions).failed());
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].source, SourceKind::Satnogs);
    EXPECT_EQ(receptions[0].sourceName, "observation 1001 at station 42");
    EXPECT_EQ(receptions[0].offsetMs, 1000);

    std::optional<ObservationRecord> kept;
    ASSERT_FALSE(archive->observation(1001, kept).failed());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state, ObservationState::Heard);
    EXPECT_EQ(kept->stationId, 42);
    EXPECT_EQ(kept->audioName, "satnogs_1001.ogg");
    EXPECT_EQ(kept->heardMs, kNoon + 2 * kPassMs);
    std::optional<StationRecord> station;
    ASSERT_FALSE(archive->station(42, station).failed());
    ASSERT_TRUE(station);
    EXPECT_EQ(station->name, "QZ9QZ-home");
    EXPECT_EQ(station->alt, 120);
}

TEST_F(Observations, FilingAgainAddsNothingAndTwoStationsShareTheFrame) {
    auto archive = openArchive();
    ASSERT_FALSE(archive->fileObservation(heard(1, 7), std::nullopt, passLines()).failed());
    std::vector<AddOutcome> outcomes;
    ASSERT_FALSE(
        archive->fileObservation(heard(1, 7), std::nullopt, passLines(), &outcomes).failed());
    EXPECT_EQ(outcomes, std::vector<AddOutcome>(2, AddOutcome::AlreadyKnown));
    // Another station heard the same pass 800 ms later by its clock.
    ASSERT_FALSE(
        archive->fileObservation(heard(2, 8), std::nullopt, passLines(800), &outcomes).failed());
    EXPECT_EQ(outcomes, std::vector<AddOutcome>(2, AddOutcome::NewReception));
    EXPECT_EQ(countsOf(*archive), std::make_pair(std::int64_t{2}, std::int64_t{4}));
    std::vector<FrameKey> first, second;
    ASSERT_FALSE(archive->observationFrames(1, first).failed());
    ASSERT_FALSE(archive->observationFrames(2, second).failed());
    EXPECT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0].timeMs, second[0].timeMs) << "one frame, heard by both";
}

TEST_F(Observations, AnObservationWithoutAudioIsKeptUntilHeard) {
    auto archive = openArchive();
    ObservationRecord waiting{
        5, kNoon, kNoon + kPassMs, std::nullopt, "", std::nullopt, ObservationState::NoAudioYet};
    ASSERT_FALSE(archive->fileObservation(waiting, std::nullopt, {}).failed());
    std::optional<ObservationRecord> kept;
    ASSERT_FALSE(archive->observation(5, kept).failed());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state, ObservationState::NoAudioYet);
    EXPECT_FALSE(kept->stationId);
    EXPECT_FALSE(kept->heardMs);

    ASSERT_FALSE(archive->fileObservation(heard(5, 3), std::nullopt, passLines()).failed());
    ASSERT_FALSE(archive->observation(5, kept).failed());
    EXPECT_EQ(kept->state, ObservationState::Heard);
    EXPECT_EQ(kept->stationId, 3);
    std::vector<FrameKey> keys;
    ASSERT_FALSE(archive->observationFrames(5, keys).failed());
    EXPECT_EQ(keys.size(), 2u);
}

TEST_F(Observations, AReadOnlyArchiveRefusesAndKeepsNothing) {
    openArchive().reset();
    auto readOnly = openArchive("telemetry.sqlite", OpenOptions{.readOnly = true});
    ASSERT_TRUE(readOnly);
    const ArchiveError error = readOnly->fileObservation(heard(9, 1), std::nullopt, passLines());
    EXPECT_EQ(error.fault, ArchiveFault::ReadOnly);
    std::optional<ObservationRecord> kept;
    ASSERT_FALSE(readOnly->observation(9, kept).failed());
    EXPECT_FALSE(kept);
}
