// What the history chart draws without widgets: its line broken between passes, and its value
// axis on round numbers.
#include "app/models/chart_gaps.h"
#include "app/models/nice_scale.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kestavo;
using archive::ChannelPoint;

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// A pass: a point every `spacing` from `start` for `count` points.
void addPass(std::vector<ChannelPoint>& points, std::int64_t start, std::int64_t spacing,
             int count) {
    for (int i = 0; i < count; ++i)
        points.push_back({start + i * spacing, double(i)});
}

std::vector<std::size_t> runSizes(std::span<const ChannelPoint> points, std::int64_t gapMs) {
    std::vector<std::size_t> sizes;
    for (const auto& run : splitAtGaps(points, gapMs))
        sizes.push_back(run.size());
    return sizes;
}

} // namespace

TEST(ChartGaps, TheGapIsTenTypicalSpacingsAndNeverUnderFiveMinutes) {
    struct Case {
        std::int64_t spacing;
        std::int64_t gap;
    };
    const Case cases[] = {
        {20 * kSecond, kMinChartGapMs}, // a pass's frames: the floor rules
        {30 * kSecond, kMinChartGapMs}, // exactly the floor
        {2 * kMinute, 20 * kMinute},    // a sparse kind: ten spacings
        {kHour, 10 * kHour},            // one frame an hour: never broken between them
    };
    for (const Case& c : cases) {
        std::vector<ChannelPoint> points;
        addPass(points, 0, c.spacing, 50);
        EXPECT_EQ(typicalSpacingMs(points), c.spacing);
        EXPECT_EQ(chartGapMs(points), c.gap) << c.spacing;
    }
    // The median, not the mean: a few hours between passes do not stretch the rule.
    std::vector<ChannelPoint> passes;
    addPass(passes, 0, 20 * kSecond, 30);
    addPass(passes, 2 * kHour, 20 * kSecond, 30);
    addPass(passes, 4 * kHour, 20 * kSecond, 30);
    EXPECT_EQ(chartGapMs(passes), kMinChartGapMs);
    EXPECT_EQ(typicalSpacingMs({}), 0);
    EXPECT_EQ(chartGapMs(std::vector<ChannelPoint>{{5, 1}}), kMinChartGapMs);
}

TEST(ChartGaps, RunsSplitOnlyWhereTheSpacingExceedsTheGap) {
    const std::int64_t gap = 100;
    const std::pair<std::vector<std::int64_t>, std::vector<std::size_t>> cases[] = {
        {{}, {}},
        {{7}, {1}},
        {{0, 50, 100, 150}, {4}},
        {{0, 100, 200}, {3}},       // exactly the gap: joined
        {{0, 101, 202}, {1, 1, 1}}, // a millisecond more: broken
        {{0, 10, 500, 510, 520}, {2, 3}},
        {{0, 10, 500, 2000, 2010}, {2, 1, 2}}, // a lone point between passes
    };
    for (const auto& [times, sizes] : cases) {
        std::vector<ChannelPoint> points;
        for (std::int64_t t : times)
            points.push_back({t, 1.0});
        EXPECT_EQ(runSizes(points, gap), sizes) << times.size();
    }
}

TEST(ChartGaps, DrawnSegmentsNeverCrossAPassGap) {
    std::vector<ChannelPoint> points;
    addPass(points, 0, 20 * kSecond, 30);         // 10 minutes
    addPass(points, 3 * kHour, 20 * kSecond, 30); // the next pass, hours later
    addPass(points, 6 * kHour, 20 * kSecond, 30);
    const std::int64_t gap = chartGapMs(points);
    // All three passes in view: three segments, each within its pass.
    const auto all = drawnSegments(points, gap, -kMinute, 7 * kHour, 1000);
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::int64_t passStart = static_cast<std::int64_t>(i) * 3 * kHour;
        EXPECT_EQ(all[i].front().timeMs, passStart);
        EXPECT_EQ(all[i].back().timeMs, passStart + 29 * 20 * kSecond);
    }
    // A view inside the gap after the first pass: nothing drawn across it.
    EXPECT_TRUE(drawnSegments(points, gap, kHour, 2 * kHour, 1000).empty());
    // A view over the end of one pass and the start of the next: two segments.
    const auto edge = drawnSegments(points, gap, 5 * kMinute, 3 * kHour + 5 * kMinute, 1000);
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_LT(edge[0].back().timeMs, kHour);
    EXPECT_GE(edge[1].front().timeMs, 3 * kHour);
    // Zoomed out so far that a pass fits in a pixel column: still apart.
    EXPECT_EQ(drawnSegments(points, gap, 0, 30 * 24 * kHour, 100).size(), 3u);
    EXPECT_TRUE(drawnSegments({}, gap, 0, kHour, 100).empty());
}

TEST(NiceScale, StepsAreOneTwoTwoAndAHalfOrFiveTimesAPowerOfTen) {
    const std::pair<double, double> steps[] = {
        {1, 1},     {1.1, 2},     {2, 2},        {2.1, 2.5},   {2.5, 2.5},
        {2.6, 5},   {5.1, 10},    {0.03, 0.05},  {0.21, 0.25}, {730, 1000},
        {120, 200}, {1e-7, 1e-7}, {0.0999, 0.1}, {0, 1},       {-3, 1},
    };
    for (const auto& [rough, nice] : steps)
        EXPECT_DOUBLE_EQ(niceStep(rough), nice) << rough;
}

TEST(NiceScale, EndsOnWholeStepsWithinTheTicksAllowed) {
    struct Case {
        double low, high;
        int maxTicks;
        double wantLow, wantHigh, wantStep;
        int decimals;
    };
    const Case cases[] = {
        {0.3, 9.7, 11, 0, 10, 1, 0},
        {0.3, 9.7, 6, 0, 10, 2, 0},
        {0.3, 9.7, 5, 0, 10, 2.5, 1},
        {-3.2, 4.1, 8, -4, 6, 2, 0}, // 1 would need 10 ticks
        {12.31, 12.39, 6, 12.3, 12.4, 0.02, 2},
        {-48.0, -41.5, 8, -48, -41, 1, 0},
        {1000, 87000, 6, 0, 100000, 20000, 0},
        {3.3, 3.3, 5, 2.75, 3.75, 0.25, 2}, // flat: ±10 % about the value, on round ends
        {0, 0, 5, -1, 1, 0.5, 1},           // flat at zero: ±1
        {9.7, 0.3, 11, 0, 10, 1, 0},        // reversed
    };
    for (const Case& c : cases) {
        const NiceScale s = niceScale(c.low, c.high, c.maxTicks);
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high << " in " << c.maxTicks);
        EXPECT_NEAR(s.low, c.wantLow, 1e-9);
        EXPECT_NEAR(s.high, c.wantHigh, 1e-9);
        EXPECT_DOUBLE_EQ(s.step, c.wantStep);
        EXPECT_EQ(s.decimals, c.decimals);
        EXPECT_LE(s.ticks(), c.maxTicks);
        EXPECT_LE(s.low, std::min(c.low, c.high));
        EXPECT_GE(s.high, std::max(c.low, c.high));
    }
}

TEST(NiceScale, NonFiniteAndFixedRanges) {
    const NiceScale bad = niceScale(NAN, 3, 5);
    EXPECT_EQ(bad.low, 0);
    EXPECT_EQ(bad.high, 1);
    EXPECT_EQ(niceScale(0, INFINITY, 5).high, 1);
    // A fixed range keeps its ends; the step is the round one.
    const NiceScale fixed = niceTicksWithin(0.3, 9.7, 11);
    EXPECT_EQ(fixed.low, 0.3);
    EXPECT_EQ(fixed.high, 9.7);
    EXPECT_EQ(fixed.step, 1);
}
