// Breaking the history chart's line where no frame was heard for a while.
#include "app/models/chart_gaps.h"

#include "app/models/chart_decimation.h"

#include <algorithm>

namespace kestavo {

using archive::ChannelPoint;

std::int64_t typicalSpacingMs(std::span<const ChannelPoint> points) {
    if (points.size() < 2)
        return 0;
    std::vector<std::int64_t> spacings;
    spacings.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i)
        spacings.push_back(points[i].timeMs - points[i - 1].timeMs);
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return *middle;
}

std::int64_t chartGapMs(std::span<const ChannelPoint> points) {
    return std::max(kMinChartGapMs, kGapSpacingFactor * typicalSpacingMs(points));
}

std::vector<std::span<const ChannelPoint>> splitAtGaps(std::span<const ChannelPoint> points,
                                                       std::int64_t gapMs) {
    std::vector<std::span<const ChannelPoint>> runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= points.size(); ++i) {
        if (i == points.size() || points[i].timeMs - points[i - 1].timeMs > gapMs) {
            runs.push_back(points.subspan(start, i - start));
            start = i;
        }
    }
    if (points.empty())
        runs.clear();
    return runs;
}

std::vector<std::vector<ChannelPoint>> drawnSegments(std::span<const ChannelPoint> points,
                                                     std::int64_t gapMs, std::int64_t fromMs,
                                                     std::int64_t toMs, int columns) {
    const auto before = [](const ChannelPoint& p, std::int64_t t) { return p.timeMs < t; };
    const auto after = [](std::int64_t t, const ChannelPoint& p) { return t < p.timeMs; };
    // The span's points and the nearest one on either side.
    auto first = std::lower_bound(points.begin(), points.end(), fromMs, before);
    auto last = std::upper_bound(points.begin(), points.end(), toMs, after);
    if (first != points.begin())
        --first;
    if (last != points.end())
        ++last;
    const std::span<const ChannelPoint> near(first, last);
    std::vector<std::vector<ChannelPoint>> segments;
    for (std::span<const ChannelPoint> run : splitAtGaps(near, gapMs)) {
        if (run.back().timeMs < fromMs || run.front().timeMs > toMs)
            continue;
        segments.push_back(visiblePoints(run, fromMs, toMs, columns));
    }
    return segments;
}

} // namespace kestavo
