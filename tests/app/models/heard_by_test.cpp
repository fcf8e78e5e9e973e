// Who heard a frame and when: the archive's receptions with the SatNOGS stations behind them,
// and the texts the history window shows of them.
#include "app/models/heard_by.h"
#include "tests/archive/archive_support.h"

#include <gtest/gtest.h>

using namespace kestavo;
using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

Hearing hearing(SourceKind source, std::string name, std::optional<StationRecord> station = {},
                bool approximate = false) {
    Hearing h;
    h.reception.timeMs = kNoon;
    h.reception.approximate = approximate;
    h.reception.source = source;
    h.reception.sourceName = std::move(name);
    h.station = std::move(station);
    return h;
}

} // namespace

TEST(HeardBy, TheStationOrTheOperatorsOwnSourceWithTheUtcTime) {
    const StationRecord named{42, "QZ9QZ-home", 49.7, 8.9, 120};
    const StationRecord unnamed{7, "", {}, {}, {}};
    const std::pair<Hearing, QString> cases[] = {
        {hearing(SourceKind::Satnogs, "observation 5 at station 42", named),
         "station QZ9QZ-home (42), 2024-05-01T12:00:00.000Z"},
        {hearing(SourceKind::Satnogs, "observation 6 at station 7", unnamed),
         "station 7, 2024-05-01T12:00:00.000Z"},
        {hearing(SourceKind::Satnogs, "observation 8"),
         "SatNOGS observation 8, 2024-05-01T12:00:00.000Z"},
        {hearing(SourceKind::Live, "hw:1"), "live input hw:1, 2024-05-01T12:00:00.000Z"},
        {hearing(SourceKind::Recording, "pass.wav", {}, true),
         "recording pass.wav, 2024-05-01T12:00:00.000Z (approximate)"},
        {hearing(SourceKind::Typed, "typed"), "typed in, 2024-05-01T12:00:00.000Z"},
        {hearing(SourceKind::Import, "old.csv"), "imported from old.csv, 2024-05-01T12:00:00.000Z"},
        {hearing(SourceKind::SatnogsDb, "QZ1AB-JN49"),
         "SatNOGS DB, sent by QZ1AB-JN49, 2024-05-01T12:00:00.000Z"},
    };
    for (const auto& [h, text] : cases)
        EXPECT_EQ(hearingText(h), text);
    std::vector<Hearing> all;
    EXPECT_EQ(heardBySummary(all), "");
    for (const auto& c : cases)
        all.push_back(c.first);
    EXPECT_EQ(heardBySummary(all),
              QStringLiteral("station QZ9QZ-home (42) and %1 more").arg(std::size(cases) - 1));
    EXPECT_EQ(hearingLines(all).size(), static_cast<qsizetype>(std::size(cases)));
}

TEST(HeardBy, ObservationOfASourceNameOnlyForItsOwnForm) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"observation 12345 at station 42", 12345},
        {"observation 9", 9},
        {"observation ", std::nullopt},
        {"observation x", std::nullopt},
        {"observation 12x", std::nullopt},
        {"hw:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(observationOfSource(name), id) << name;
}

class HeardByArchiveTest : public ArchiveTest {};

TEST_F(HeardByArchiveTest, AFrameHeardAtAStationAndLocallyNamesBoth) {
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    // Heard live first, then in an observation at station 42, then at a station not filed.
    ASSERT_FALSE(archive->add(line(kAs2, kNoon)).failed());
    ObservationRecord o{5,       kNoon - 60'000, kNoon + 600'000,        42,
                        "a.ogg", kNoon,          ObservationState::Heard};
    ASSERT_FALSE(archive
                     ->fileObservation(o, StationRecord{42, "QZ9QZ-home", {}, {}, {}},
                                       std::vector<LineInput>{line(kAs2, kNoon + 1000)})
                     .failed());
    ObservationRecord far{6,       kNoon - 60'000, kNoon + 600'000,        77,
                          "b.ogg", kNoon,          ObservationState::Heard};
    ASSERT_FALSE(
        archive
            ->fileObservation(far, std::nullopt, std::vector<LineInput>{line(kAs2, kNoon + 2000)})
            .failed());

    std::vector<Hearing> hearings;
    ASSERT_FALSE(frameHearings(*archive, {FrameKind::AS2, kNoon, 0}, hearings).failed());
    ASSERT_EQ(hearings.size(), 3u);
    EXPECT_EQ(hearingText(hearings[0]), "live input hw:1, 2024-05-01T12:00:00.000Z");
    EXPECT_EQ(hearings[1].observationId, 5);
    EXPECT_EQ(hearingText(hearings[1]), "station QZ9QZ-home (42), 2024-05-01T12:00:01.000Z");
    EXPECT_EQ(hearingText(hearings[2]), "station 77, 2024-05-01T12:00:02.000Z");

    std::vector<Hearing> none;
    ASSERT_FALSE(frameHearings(*archive, {FrameKind::AS3, kNoon, 0}, none).failed());
    EXPECT_TRUE(none.empty());
}
