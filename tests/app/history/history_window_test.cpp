// The telemetry history window on its real widgets, over an archive in a temporary folder:
// the latest values and their times, the chart's zoom, drag and y range, values beyond the
// limits in red, the CSV of the span shown, what refresh() brings in, the line broken between
// passes and the value axis on round numbers.
#include "app/history/history_chart.h"
#include "app/history/history_csv.h"
#include "app/history/history_window.h"
#include "archive/time/utc_time.h"
#include "panel/table/channel_table.h"
#include "tests/app/history/history_window_fixture.h"
#include "tests/app/save_dialog.h"
#include "tests/archive/archive_support.h"

#include <QCategoryAxis>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScatterSeries>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

TEST_F(HistoryWindowTest, ShowsTheLatestFrameOfEachKindWithItsTimeAgeAndPanelText) {
    add(line(kAs2, kNoon));
    add(as2(kNoon + 20'000, 3.87));
    add(line(kAs1, kNoon + 25'000));
    add(line(kAs5, kNoon + 30'000));
    // The clock stands 3 min 5 s after the newer AS2 frame, which must win over the one at noon;
    // its age is cut to whole minutes.
    auto w = open(kNoon + 20'000 + 3 * kMinute + 5'000);

    QTreeWidgetItem* as2Row = kindRow(*w, FrameKind::AS2);
    ASSERT_TRUE(as2Row);
    EXPECT_EQ(as2Row->text(kColumnTime), "2024-05-01T12:00:20.000Z");
    EXPECT_EQ(as2Row->text(kColumnAge), "3 min ago");
    // The panel text uses the locale's decimal sign, so the expected text is built with it too and
    // the test passes under any locale.
    const QString separator = QLocale().decimalPoint();
    // The values as2() fills in, by channel number: 298, 0, 291, the voltage and 0.
    const std::pair<int, double> as2Values[] = {{0, 298}, {1, 0}, {2, 291}, {3, 3.87}, {4, 0}};
    for (const auto& [channel, value] : as2Values)
        EXPECT_EQ(channelRow(*w, channel)->text(kColumnValue),
                  formatChannelValue(ChannelTable[channel].display, value, separator))
            << channel;
    EXPECT_EQ(channelRow(*w, 2)->text(kColumnValue), "1h35m");
    EXPECT_EQ(channelRow(*w, 4)->text(kColumnValue), "NORM");
    EXPECT_EQ(channelRow(*w, 3)->text(kColumnUnit), "V");

    // An AS1 frame shows its whole line in the kind's own row, where the other kinds show their
    // values in channel rows below.
    EXPECT_EQ(kindRow(*w, FrameKind::AS1)->text(kColumnValue), kAs1);
    EXPECT_EQ(kindRow(*w, FrameKind::AS1)->text(kColumnTime), "2024-05-01T12:00:25.000Z");
    std::vector<StoredFrame> latest;
    ASSERT_FALSE(archive->latestFrames(latest).failed());
    // The newest AS5 frame is expected last in the list; the assertion on its kind guards that
    // order before channels 23 to 28 are read from it.
    const StoredFrame& as5 = latest.back();
    ASSERT_EQ(as5.key.kind, FrameKind::AS5);
    for (int c = 23; c <= 28; ++c)
        EXPECT_EQ(channelRow(*w, c)->text(kColumnValue),
                  formatChannelValue(ChannelTable[c].display, *as5.value(c), separator));
    // Nothing heard of AS3 or AS4: no time, no age.
    EXPECT_TRUE(kindRow(*w, FrameKind::AS3)->text(kColumnTime).isEmpty());
    EXPECT_TRUE(kindRow(*w, FrameKind::AS4)->text(kColumnAge).isEmpty());
}

TEST_F(HistoryWindowTest, RefreshBringsInNewFramesAndOlderOnesHeardLate) {
    for (int i = 0; i < 5; ++i)
        add(as2(kNoon + i * 20'000, 3.9));
    auto w = open(kNoon + 10 * kMinute);
    w->setRange(HistoryRange::Everything);
    w->setChannelPlotted(kBatteryVolt, true);
    ASSERT_EQ(w->chart()->pointsOf(kBatteryVolt)->size(), 5u);

    // A frame as the listener stores it: the latest values, the point, the view grow.
    add(as2(kNoon + 5 * 20'000, 3.70));
    w->refresh();
    // Five steps of 20 s after noon make 100 s, hence 12:01:40.
    EXPECT_EQ(kindRow(*w, FrameKind::AS2)->text(kColumnTime), "2024-05-01T12:01:40.000Z");
    EXPECT_EQ(channelRow(*w, kBatteryVolt)->text(kColumnValue),
              formatChannelValue(DisplayKind::TwoDecimals, 3.70, QLocale().decimalPoint()));
    ASSERT_EQ(w->chart()->pointsOf(kBatteryVolt)->size(), 6u);
    EXPECT_EQ(w->chart()->pointsOf(kBatteryVolt)->back().value, 3.70);
    // With everything as the range, the view's end must follow the new frame.
    EXPECT_GE(w->chart()->viewToMs(), kNoon + 100'000);

    // A recording of an earlier pass heard now: its frames lie before the newest.
    add(as2(kNoon - 2 * 60 * kMinute, 4.1));
    w->refresh();
    const auto* points = w->chart()->pointsOf(kBatteryVolt);
    // The late frame makes seven and must be sorted in at the front. Appending it would leave the
    // times out of order, and looking only for frames newer than the last one would miss it.
    ASSERT_EQ(points->size(), 7u);
    EXPECT_EQ(points->front().timeMs, kNoon - 2 * 60 * kMinute);
    EXPECT_LE(w->chart()->viewFromMs(), kNoon - 2 * 60 * kMinute);

    // Nothing new: nothing changes.
    w->refresh();
    EXPECT_EQ(w->chart()->pointsOf(kBatteryVolt)->size(), 7u);
}

TEST_F(HistoryWindowTest, RangesSelectTheLastPassTheLastDayOrEverything) {
    // Two passes 95 minutes apart, a week-old frame before them.
    const std::int64_t firstPass = kNoon, secondPass = kNoon + 95 * kMinute;
    // The window's clock will stand 125 minutes after noon, so the week reaches back to 125
    // minutes past noon seven days earlier. This frame lies 126 minutes before that, and only the
    // range of everything holds it.
    add(as2(kNoon - 7 * kDayMs - kMinute, 3.5));
    // The two passes are filed alternately, so the archive receives the frames out of time order.
    for (int i = 0; i < 4; ++i) {
        add(as2(firstPass + i * 20'000, 3.8));
        add(as2(secondPass + i * 20'000, 3.9));
    }
    auto w = open(secondPass + 30 * kMinute);
    w->setChannelPlotted(kBatteryVolt, true);
    // Asks the chart for its points at each call, since setRange and refresh change them.
    const auto pointTimes = [&] {
        std::vector<std::int64_t> t;
        for (const ChannelPoint& p : *w->chart()->pointsOf(kBatteryVolt))
            t.push_back(p.timeMs);
        return t;
    };
    w->setRange(HistoryRange::LastPass);
    // The first pass ends a minute after its start, which leaves 94 minutes to the second: well
    // over the twenty that part two passes.
    EXPECT_EQ(pointTimes().size(), 4u);
    EXPECT_EQ(pointTimes().front(), secondPass);
    EXPECT_LE(w->chart()->viewFromMs(), secondPass);
    // The four frames cover one minute; the view may add some margin but must not stretch to the
    // clock, half an hour later.
    EXPECT_LT(w->chart()->viewToMs() - w->chart()->viewFromMs(), 5 * kMinute);
    w->setRange(HistoryRange::Day);
    EXPECT_EQ(pointTimes().size(), 8u);
    w->setRange(HistoryRange::Week);
    EXPECT_EQ(pointTimes().size(), 8u);
    w->setRange(HistoryRange::Everything);
    EXPECT_EQ(pointTimes().size(), 9u);

    // A new pass begins: the last pass is it alone.
    w->setRange(HistoryRange::LastPass);
    add(as2(secondPass + 100 * kMinute, 4.0));
    // The new frame comes 99 minutes after the last one and so starts a pass. It is also 70
    // minutes ahead of the window's clock, so the range must not be cut off at the clock.
    w->refresh();
    EXPECT_EQ(pointTimes(), std::vector<std::int64_t>{secondPass + 100 * kMinute});
}

TEST_F(HistoryWindowTest, TheLineBreaksBetweenPassesAndTheValueAxisIsRound) {
    // Three passes hours apart, and one fade of a minute and a half inside the first.
    const std::int64_t passes[] = {kNoon, kNoon + 3 * 60 * kMinute, kNoon + 6 * 60 * kMinute};
    // The first pass leaves out frames 8 to 11, so 100 s lie between its frames at 140 s and 240
    // s. That is far below the gap between passes, and the line must run on across it.
    for (std::int64_t start : passes)
        for (int i = 0; i < 20; ++i)
            if (start != kNoon || i < 8 || i > 11)
                add(as2(start + i * 20'000, 3.71 + 0.013 * i));
    auto w = open(passes[2] + 30 * kMinute);
    w->setChannelPlotted(kBatteryVolt, true);
    w->setRange(HistoryRange::Everything);
    const std::vector<QLineSeries*> segments = w->chart()->lineSegments(kBatteryVolt);
    ASSERT_EQ(segments.size(), 3u);
    // The first segment is the series line() gives; the further ones exist only for further passes
    // and must share its colour.
    EXPECT_EQ(segments[0], w->chart()->line(kBatteryVolt));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const QList<QPointF> points = segments[i]->points();
        ASSERT_FALSE(points.isEmpty());
        EXPECT_EQ(static_cast<std::int64_t>(points.front().x()), passes[i]);
        // A pass's last frame comes 380 s after its first, so a segment reaching ten minutes would
        // have run into the next pass.
        EXPECT_LT(static_cast<std::int64_t>(points.back().x()), passes[i] + 10 * kMinute);
        EXPECT_EQ(segments[i]->color(), segments[0]->color());
    }
    // Zoomed onto the second pass alone: one segment, the others emptied.
    w->chart()->setView(passes[1] - kMinute, passes[1] + 10 * kMinute);
    // The nearest points outside this view belong to the other passes, hours away. They must not
    // add segments, and the line must begin with the second pass's own first frame.
    ASSERT_EQ(w->chart()->lineSegments(kBatteryVolt).size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(w->chart()->line(kBatteryVolt)->points().front().x()),
              passes[1]);

    // The automatic range ends on whole round steps, with ticks on them.
    for (int height : {300, 700}) {
        w->chart()->resize(600, height);
        w->chart()->setView(passes[0], passes[2] + 10 * kMinute);
        const QValueAxis* axis = w->chart()->valueAxis(kBatteryVolt);
        const double step = axis->tickInterval();
        // Brings the step to between 1 and 10: 0.05 has the logarithm -1.3, the floor is -2, and
        // 0.05 / 0.01 gives 5. The 1e-9 keeps a power of ten whose logarithm comes out a hair too
        // low from giving 10 instead of 1.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        // Rounded to one decimal first, because the set compares doubles exactly and the division
        // may leave a tiny error.
        EXPECT_TRUE(std::set<double>({1, 2, 2.5, 5}).contains(std::round(mantissa * 10) / 10))
            << step;
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        // Dynamic ticks are counted from the anchor. With it at zero they fall on multiples of the
        // step, and so on both ends of the range.
        EXPECT_EQ(axis->tickAnchor(), 0.0);
        // std::remainder measures to the nearest multiple, so an end a hair below one gives nearly
        // 0, where fmod would give nearly a whole step.
        EXPECT_NEAR(std::remainder(axis->min(), step), 0.0, step * 1e-6) << axis->min();
        EXPECT_NEAR(std::remainder(axis->max(), step), 0.0, step * 1e-6) << axis->max();
        EXPECT_LE(axis->min(), 3.71);
        // The highest value is that of frame 19: 3.71 + 0.247 = 3.957.
        EXPECT_GE(axis->max(), 3.71 + 0.013 * 19);
    }
}

TEST_F(HistoryWindowTest, WheelZoomNarrowsTheTimeAxisAndDragMovesIt) {
    for (int i = 0; i <= 180; ++i)
        add(as2(kNoon + i * 20'000, 3.8 + 0.001 * i));
    auto w = open(kNoon + 61 * kMinute);
    w->setRange(HistoryRange::Everything);
    w->setChannelPlotted(kBatteryVolt, true);
    HistoryChart* chart = w->findChild<HistoryChart*>("historyChart");
    ASSERT_EQ(chart, w->chart());
    QCategoryAxis* axis = chart->timeAxis();
    const double min0 = axis->min(), max0 = axis->max();
    EXPECT_LE(min0, double(kNoon));
    EXPECT_GE(max0, double(kNoon + 60 * kMinute));

    // Three notches forward over the middle of the plot.
    const QPointF at = chart->chart()->plotArea().center();
    // Qt counts 120 units of angle for a usual wheel notch, so this one event stands for three.
    QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 3 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes to the viewport, because that is the child widget on which a scroll area
    // receives the mouse.
    QApplication::sendEvent(chart->viewport(), &wheel);
    const double min1 = axis->min(), max1 = axis->max();
    EXPECT_GT(min1, min0);
    EXPECT_LT(max1, max0);
    // Each notch multiplies the span by the factor, so three together give its cube.
    EXPECT_NEAR((max1 - min1) / (max0 - min0), std::pow(kWheelZoomFactor, 3), 0.01);
    // Fewer points drawn: only those in view and their two neighbours.
    const auto drawn = plottedTimes(*w, kBatteryVolt);
    // 181 frames were added, one every 20 s for an hour.
    EXPECT_LT(drawn.size(), 181u);
    EXPECT_GE(drawn.size(), 2u);

    // Dragged to the left: later times come into view, the span stays.
    const QPoint from = at.toPoint();
    QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(chart->viewport(), from - QPoint(100, 0));
    QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, from - QPoint(100, 0));
    EXPECT_GT(axis->min(), min1);
    // Moving must not zoom: the span may differ by no more than 2 ms, which leaves room for
    // rounding.
    EXPECT_NEAR(axis->max() - axis->min(), max1 - min1, 2);

    // A refresh keeps the operator's view; "Whole range" gives the range back.
    const double dragged = axis->min();
    add(as2(kNoon + 61 * kMinute, 3.7));
    w->refresh();
    // Compared exactly: once the operator has moved the view, a refresh must leave it untouched,
    // though the range is everything and a later frame has come in.
    EXPECT_EQ(axis->min(), dragged);
    QTest::mouseClick(w->findChild<QPushButton*>("wholeRangeButton"), Qt::LeftButton);
    EXPECT_LE(axis->min(), double(kNoon));
    EXPECT_GE(axis->max(), double(kNoon + 61 * kMinute));
}

TEST_F(HistoryWindowTest, FixedYRangeIsAppliedToTheChannelsAxisAndReleased) {
    for (int i = 0; i < 10; ++i)
        add(as2(kNoon + i * 20'000, 3.8 + 0.01 * i));
    auto w = open(kNoon + 5 * kMinute);
    w->setChannelPlotted(kBatteryVolt, true);
    auto* list = w->findChild<QListWidget*>("channelList");
    auto* fixed = w->findChild<QCheckBox*>("fixedYCheck");
    auto* low = w->findChild<QDoubleSpinBox*>("yLowSpin");
    auto* high = w->findChild<QDoubleSpinBox*>("yHighSpin");
    ASSERT_TRUE(list && fixed && low && high);
    QValueAxis* axis = w->chart()->valueAxis(kBatteryVolt);
    ASSERT_TRUE(axis);
    // Automatic: the values' range and a little room.
    EXPECT_LT(axis->min(), 3.8);
    EXPECT_GT(axis->max(), 3.89);
    // The values run from 3.80 to 3.89; the room below them must stay under a tenth of a volt.
    EXPECT_GT(axis->min(), 3.7);

    // The fixed range applies to the channel selected in the list, so the row is chosen before the
    // box is ticked. Rows stand in channel order, which lets the channel number serve as the row.
    list->setCurrentRow(kBatteryVolt);
    fixed->click();
    low->setValue(3.0);
    high->setValue(4.5);
    EXPECT_EQ(axis->min(), 3.0);
    EXPECT_EQ(axis->max(), 4.5);
    // It stays through a refresh with a new value and through a zoom.
    add(as2(kNoon + 10 * 20'000, 3.95));
    w->refresh();
    // Zooming changes the time axis; the value axis would be fitted anew to the points in view if
    // it were not fixed.
    w->chart()->zoom(0.5, kNoon + kMinute);
    EXPECT_EQ(axis->min(), 3.0);
    EXPECT_EQ(axis->max(), 4.5);
    // A low end above the high one is not taken.
    low->setValue(5.0);
    // 5.0 lies above the high end of 4.5, so the axis keeps the last pair that was in order.
    EXPECT_EQ(axis->min(), 3.0);

    fixed->click();
    // Released, the axis fits the values again, now 3.80 to 3.95, and so must leave both fixed
    // ends.
    EXPECT_NE(axis->min(), 3.0);
    EXPECT_LT(axis->max(), 4.5);
}

TEST_F(HistoryWindowTest, ValuesBeyondTheLimitsAreRedInTheTableAndTheChart) {
    // Written before the window is opened, so that the limits are already in force for its first
    // display.
    writeLimits("# AS2 battery\n[channel 3]\nlow = 3.6\nhigh = 4.0\n"
                "[channel 2]\nhigh = 10\n"
                "[channel 99]\nlow = 1\n"); // passed over, with a warning
    add(as2(kNoon, 3.9));
    add(as2(kNoon + 20'000, 4.2));
    add(as2(kNoon + 40'000, 3.5));
    add(as2(kNoon + 60'000, 4.05));
    auto w = open(kNoon + 2 * kMinute);
    const QColor red = HistoryChart::outsideColor();

    // The latest: 4.05 V above 4.0, 291 resets above 10; mode and count have no limits.
    EXPECT_EQ(channelRow(*w, kBatteryVolt)->foreground(kColumnValue).color(), red);
    EXPECT_EQ(channelRow(*w, 2)->foreground(kColumnValue).color(), red);
    EXPECT_NE(channelRow(*w, 0)->foreground(kColumnValue).color(), red);
    EXPECT_NE(channelRow(*w, 4)->foreground(kColumnValue).color(), red);
    EXPECT_TRUE(w->findChild<QLabel*>("statusLabel")->text().contains("channel 99"));

    w->setChannelPlotted(kBatteryVolt, true);
    std::set<double> redValues;
    for (const QPointF& p : w->chart()->outsidePoints(kBatteryVolt)->points())
        redValues.insert(p.y());
    // 4.2 and 4.05 lie above the high limit and 3.5 below the low one; only 3.9 is within both.
    EXPECT_EQ(redValues, (std::set<double>{4.2, 3.5, 4.05}));
    EXPECT_EQ(w->chart()->outsidePoints(kBatteryVolt)->color(), red);

    // Limits edited and read again: 4.05 V is in order now.
    writeLimits("[channel 3]\nhigh = 4.1\n");
    QTest::mouseClick(w->findChild<QPushButton*>("limitsButton"), Qt::LeftButton);
    EXPECT_NE(channelRow(*w, kBatteryVolt)->foreground(kColumnValue).color(), red);
    EXPECT_EQ(w->chart()->outsidePoints(kBatteryVolt)->count(), 1);
}

TEST_F(HistoryWindowTest, CsvHoldsExactlyTheFramesOfTheSpanShown) {
    std::vector<std::int64_t> times;
    for (int i = 0; i < 30; ++i) {
        times.push_back(kNoon + i * 20'000);
        add(as2(times.back(), 3.9));
    }
    // Between frames 5 and 6, at a time of its own, so that it can be told from the AS2 frames in
    // the set of times.
    add(line(kAs1, kNoon + 5 * 20'000 + 7'000));
    auto w = open(kNoon + 15 * kMinute);
    w->setRange(HistoryRange::Everything);
    w->setChannelPlotted(kBatteryVolt, true);
    // A millisecond wider than frames 3 and 9 on either side, so both are inside while frames 2
    // and 10 stay out.
    w->chart()->setView(kNoon + 3 * 20'000 - 1, kNoon + 9 * 20'000 + 1);
    // The span is asked of the window, not assumed from setView, because the export must match
    // what the window says it shows.
    const TimeSpan shown = w->shownSpan();
    const QString path = dir.filePath("shown.csv");
    ASSERT_FALSE(w->exportShownSpan(path).failed());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_GT(rows.size(), 2);
    EXPECT_EQ(rows[0], "time,approximate,kind,frame,channel,caption,unit,value,display,text\r");
    std::set<std::int64_t> seen;
    // Splitting at \n leaves an empty piece after the last row, so the loop stops one short of the
    // end; row 0 is the header.
    for (qsizetype i = 1; i + 1 < rows.size(); ++i) {
        const auto t = parseUtc(rows[i].split(',')[0].toStdString());
        ASSERT_TRUE(t) << rows[i].toStdString();
        seen.insert(*t);
    }
    std::set<std::int64_t> expected{kNoon + 5 * 20'000 + 7'000};
    for (std::int64_t t : times)
        if (t >= shown.fromMs && t <= shown.toMs)
            expected.insert(t);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(expected.size(), 8u); // frames 3 to 9 and the AS1 line
    // The header, seven AS2 frames of five channel rows each, the single AS1 row and the empty
    // piece after the last line end: 38.
    EXPECT_EQ(rows.size(), 1 + 7 * 5 + 1 + 1);
}

TEST_F(HistoryWindowTest, ExportButtonAsksForAFileAndWritesTheSpanShown) {
    for (int i = 0; i < 6; ++i)
        add(as2(kNoon + i * 20'000, 3.9));
    auto w = open(kNoon + 5 * kMinute);
    w->setRange(HistoryRange::Everything);
    const QString path = dir.filePath("button.csv");
    bool answered = false;
    QTimer poll;
    // The click below returns only once the save dialog is closed, so the answer has to come from
    // a timer that runs in the dialog's own event loop. It tries every 20 ms until the dialog has
    // been answered, then does nothing more.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!answered)
            answered = answerSaveDialog(QApplication::activeModalWidget(), path);
    });
    poll.start(20);
    QTest::mouseClick(w->findChild<QPushButton*>("exportButton"), Qt::LeftButton);
    EXPECT_TRUE(answered);
    std::string expected;
    ASSERT_FALSE(historyCsv(*archive, w->shownSpan(), expected).failed());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), expected);
    // A header and five channel rows for each of the six frames: 31 line ends.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 6 * 5);
}
