// The telemetry history window's parts without widgets: the last pass, ages, the decimation
// to pixel columns, the UTC ticks and the CSV of a span.
#include "app/history/history_csv.h"
#include "app/models/chart_decimation.h"
#include "app/models/history_range.h"
#include "archive/time/utc_time.h"
#include "tests/archive/archive_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace kestavo;
using archive::ChannelPoint;

TEST(LastPass, StartsAfterTheLastGapLongerThanTwentyMinutes) {
    constexpr std::int64_t m = 60'000;
    const std::pair<std::vector<std::int64_t>, std::int64_t> cases[] = {
        {{}, 0},
        {{5 * m}, 5 * m},
        {{0, m, 2 * m}, 0},
        {{0, m, 100 * m, 101 * m, 102 * m}, 100 * m},
        {{0, 20 * m, 40 * m}, 0},                  // exactly the gap: one pass
        {{0, 20 * m + 1, 40 * m + 1}, 20 * m + 1}, // a millisecond more: two
        {{0, 100 * m, 101 * m, 300 * m}, 300 * m}, // the last pass a single frame
    };
    for (const auto& [times, start] : cases)
        EXPECT_EQ(lastRunStart(times, kPassGapMs), start) << times.size();
}

TEST(HistoryRanges, SpansOfTheChoices) {
    constexpr std::int64_t now = archive::testing::kNoon;
    EXPECT_EQ(spanOfRange(HistoryRange::LastPass, now, now - 5000).fromMs, now - 5000);
    EXPECT_EQ(spanOfRange(HistoryRange::Day, now, 0).fromMs, now - kDayMs);
    EXPECT_EQ(spanOfRange(HistoryRange::Week, now, 0).fromMs, now - kWeekMs);
    EXPECT_EQ(spanOfRange(HistoryRange::Everything, now, 0), TimeSpan{});
    for (HistoryRange r : {HistoryRange::LastPass, HistoryRange::Day, HistoryRange::Week})
        EXPECT_EQ(spanOfRange(r, now, now).toMs, std::numeric_limits<std::int64_t>::max());
}

TEST(AgeText, InWordsToTheUnitThatMatters) {
    constexpr std::int64_t s = 1000, m = 60 * s, h = 60 * m;
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 s ago"},
        {59 * s + 999, "59 s ago"},
        {m, "1 min ago"},
        {3 * m + 59 * s, "3 min ago"},
        {h, "1 h ago"},
        {2 * h + 5 * m + 1, "2 h 5 min ago"},
        {kDayMs - 1, "23 h 59 min ago"},
        {kDayMs, "1 day ago"},
        {3 * kDayMs + h, "3 days ago"},
        {-40 * s, "in 40 s"},
        {-2 * kDayMs, "in 2 days"},
    };
    for (const auto& [age, text] : cases)
        EXPECT_EQ(ageText(age).toStdString(), text) << age;
}

namespace {

// The column a time falls in, as the decimation counts them.
int columnOf(std::int64_t t, std::int64_t from, std::int64_t to, int columns) {
    const double c = (double(t) - double(from)) * columns / double(to - from);
    return std::clamp(static_cast<int>(c), 0, columns - 1);
}

} // namespace

TEST(Decimation, KeepsEachColumnsExtremesInOrderAndNoMoreThanTwo) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(3.9, 0.05);
    constexpr std::int64_t from = 0, to = 1'000'000;
    std::vector<ChannelPoint> points;
    for (std::int64_t t = from; t <= to; t += 3)
        points.push_back({t, noise(random)});
    points[123'457].value = 9.0; // one spike up and one down: both must survive
    points[200'001].value = -9.0;
    for (int columns : {1, 7, 640, 1920}) {
        const auto out = decimateToColumns(points, from, to, columns);
        ASSERT_LE(out.size(), 2u * columns);
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                                   [](auto& a, auto& b) { return a.timeMs < b.timeMs; }));
        // Per column: the lowest and the highest of the input are there.
        std::vector<double> low(columns, INFINITY), high(columns, -INFINITY);
        for (const ChannelPoint& p : points) {
            const int c = columnOf(p.timeMs, from, to, columns);
            low[c] = std::min(low[c], p.value);
            high[c] = std::max(high[c], p.value);
        }
        std::vector<double> outLow(columns, INFINITY), outHigh(columns, -INFINITY);
        for (const ChannelPoint& p : out) {
            const int c = columnOf(p.timeMs, from, to, columns);
            outLow[c] = std::min(outLow[c], p.value);
            outHigh[c] = std::max(outHigh[c], p.value);
        }
        EXPECT_EQ(outLow, low) << columns;
        EXPECT_EQ(outHigh, high) << columns;
        EXPECT_NE(std::find_if(out.begin(), out.end(), [](auto& p) { return p.value == 9.0; }),
                  out.end());
        EXPECT_NE(std::find_if(out.begin(), out.end(), [](auto& p) { return p.value == -9.0; }),
                  out.end());
    }
}

TEST(Decimation, FewPointsAndEdgeCasesPassThrough) {
    const std::vector<ChannelPoint> few{{0, 1}, {10, 2}, {20, 3}};
    EXPECT_EQ(decimateToColumns(few, 0, 20, 2).size(), 3u);
    EXPECT_TRUE(decimateToColumns({}, 0, 20, 100).empty());
    // A constant line: one point per column, not two.
    std::vector<ChannelPoint> flat;
    for (int t = 0; t < 1000; ++t)
        flat.push_back({t, 5.0});
    EXPECT_EQ(decimateToColumns(flat, 0, 999, 10).size(), 10u);
    // All time as the span, and no columns asked for: no overflow, one column.
    const auto all = decimateToColumns(flat, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max(), 0);
    EXPECT_EQ(all.size(), 1u);
}

TEST(VisiblePoints, TheSpanDecimatedWithTheNeighboursOnEitherSide) {
    std::vector<ChannelPoint> points;
    for (int t = 0; t < 100; ++t)
        points.push_back({t * 10, double(t)});
    const auto shown = visiblePoints(points, 205, 500, 1000);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().timeMs, 200);
    EXPECT_EQ(shown.back().timeMs, 510);
    EXPECT_EQ(shown.size(), 2u + 30u);
    EXPECT_EQ(visiblePoints(points, 2000, 3000, 100).size(), 1u); // the last point only
    EXPECT_EQ(visiblePoints(points, -500, -100, 100).size(), 1u); // the first only
}

TEST(UtcTicks, RoundStepsInUtcWithLabelsForTheirScale) {
    using archive::testing::kNoon; // 2024-05-01T12:00:00Z
    struct Case {
        std::int64_t from, to;
        int maxTicks;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {kNoon + 500, kNoon + 3500, 10, {"12:00:01", "12:00:02", "12:00:03"}},
        {kNoon, kNoon + 60 * 60'000, 4, {"12:00", "12:30", "13:00"}},
        {kNoon - 3 * 3'600'000,
         kNoon + 3 * 3'600'000,
         3,
         {"05-01 09:00", "05-01 12:00", "05-01 15:00"}},
        {kNoon, kNoon + 3 * kDayMs, 5, {"2024-05-02", "2024-05-03", "2024-05-04"}},
        {kNoon, kNoon - 1, 5, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (const TimeTick& t : utcTicks(c.from, c.to, c.maxTicks)) {
            EXPECT_GE(t.ms, c.from);
            EXPECT_LE(t.ms, c.to);
            labels.push_back(t.label.toStdString());
        }
        EXPECT_EQ(labels, c.labels) << c.from << ".." << c.to;
    }
    // No more than asked for, over ten years too; and nothing past the end of time.
    EXPECT_LE(utcTicks(kNoon - 3650 * kDayMs, kNoon, 8).size(), 8u);
    EXPECT_LE(utcTicks(std::numeric_limits<std::int64_t>::max() - 10'000,
                       std::numeric_limits<std::int64_t>::max(), 10)
                  .size(),
              10u);
}

namespace {

class HistoryCsvTest : public archive::testing::ArchiveTest {};

} // namespace

TEST_F(HistoryCsvTest, HoldsExactlyTheFramesOfTheSpanBothEndsIncluded) {
    using namespace archive::testing;
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    // A frame of each kind every 20 s, the AS1 line among them.
    const char* lines[] = {kAs2, kAs3, kAs1, kAs4, kAs5};
    std::vector<std::int64_t> times;
    for (int i = 0; i < 10; ++i) {
        times.push_back(kNoon + i * 20'000);
        ASSERT_FALSE(archive->add(line(lines[i % 5], times.back())).failed());
    }
    const std::pair<TimeSpan, std::vector<std::int64_t>> cases[] = {
        {TimeSpan{}, times},
        {{times[2], times[4]}, {times[2], times[3], times[4]}},
        {{times[2] + 1, times[4] - 1}, {times[3]}},
        {{times[9], std::numeric_limits<std::int64_t>::max()}, {times[9]}},
        {{kNoon - 10, kNoon - 1}, {}},
    };
    for (const auto& [span, expected] : cases) {
        std::string csv;
        ASSERT_FALSE(historyCsv(*archive, span, csv).failed());
        ASSERT_TRUE(csv.starts_with(
            "time,approximate,kind,frame,channel,caption,unit,value,display,text\r\n"));
        std::set<std::int64_t> seen;
        std::size_t at = csv.find("\r\n") + 2;
        while (at < csv.size()) {
            const std::size_t comma = csv.find(',', at);
            const auto t = archive::parseUtc(std::string_view(csv).substr(at, comma - at));
            ASSERT_TRUE(t) << csv.substr(at, 40);
            seen.insert(*t);
            at = csv.find("\r\n", at) + 2;
        }
        EXPECT_EQ(std::vector<std::int64_t>(seen.begin(), seen.end()), expected)
            << span.fromMs << ".." << span.toMs;
    }
}

TEST_F(HistoryCsvTest, WrittenWholeOrNotAtAll) {
    using namespace archive::testing;
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    ASSERT_FALSE(archive->add(line(kAs2, kNoon)).failed());
    const QString path = dir.filePath("h.csv");
    EXPECT_FALSE(writeHistoryCsv(*archive, {}, path).failed());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::string expected;
    ASSERT_FALSE(historyCsv(*archive, {}, expected).failed());
    EXPECT_EQ(file.readAll().toStdString(), expected);
    EXPECT_NE(expected.find(",AS2,1,3,Battery Volt,V,3.91,3.91,"), std::string::npos);

    const QString inMissingFolder = dir.filePath("no-such-folder/h.csv");
    const Failure failure = writeHistoryCsv(*archive, {}, inMissingFolder);
    EXPECT_EQ(failure.what, "cannot write");
    EXPECT_EQ(failure.subject, inMissingFolder.toStdString());
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_FALSE(QFile::exists(inMissingFolder));
}
