// The history window tells, for each kind's latest frame, who heard it and when: the SatNOGS
// station or the operator's own source, each reception with its UTC time in the tooltip.
#include "tests/app/history/history_window_fixture.h"

namespace {

class HistoryHeardTest : public HistoryWindowTest {
protected:
    void observe(std::int64_t id, std::int64_t station, const char* name, const LineInput& l) {
        const ObservationRecord o{id,      l.timeMs - 60'000, l.timeMs + 600'000,     station,
                                  "x.ogg", l.timeMs,          ObservationState::Heard};
        ASSERT_FALSE(archive
                         ->fileObservation(o, StationRecord{station, name, {}, {}, {}},
                                           std::vector<LineInput>{l})
                         .failed());
    }
};

} // namespace

TEST_F(HistoryHeardTest, TheLatestFramesShowTheStationOrOwnSourceAndEachReceptionsTime) {
    add(line(kAs1, kNoon)); // heard here, live
    observe(5, 42, "QZ9QZ-home", line(kAs2, kNoon + 10'000));
    observe(6, 43, "QZ8QZ-roof", line(kAs2, kNoon + 11'000)); // the same frame again
    auto window = open(kNoon + 60'000);
    HistoryWindow& w = *window;

    QTreeWidgetItem* as1 = kindRow(w, FrameKind::AS1);
    QTreeWidgetItem* as2Row = kindRow(w, FrameKind::AS2);
    ASSERT_TRUE(as1 && as2Row);
    auto* tree = w.findChild<QTreeWidget*>("latestTree");
    EXPECT_EQ(tree->headerItem()->text(kColumnHeardBy), "Heard by");
    EXPECT_EQ(as1->text(kColumnHeardBy), "live input hw:1");
    EXPECT_EQ(as1->toolTip(kColumnHeardBy), "live input hw:1, 2024-05-01T12:00:00.000Z");
    EXPECT_EQ(as2Row->text(kColumnHeardBy), "station QZ9QZ-home (42) and 1 more");
    EXPECT_EQ(as2Row->toolTip(kColumnTime), "station QZ9QZ-home (42), 2024-05-01T12:00:10.000Z\n"
                                            "station QZ8QZ-roof (43), 2024-05-01T12:00:11.000Z");
    EXPECT_EQ(kindRow(w, FrameKind::AS3)->text(kColumnHeardBy), "");

    // A newer frame heard at a station: refresh tells the new station.
    observe(7, 44, "QZ7QZ", line(kAs1, kNoon + 40'000));
    w.refresh();
    EXPECT_EQ(as1->text(kColumnHeardBy), "station QZ7QZ (44)");
}
