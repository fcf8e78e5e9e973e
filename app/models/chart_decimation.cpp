// Min/max decimation to the chart's pixel columns, and the ticks of its UTC time axis.
#include "app/models/chart_decimation.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace kestavo {

using archive::ChannelPoint;

std::vector<ChannelPoint> decimateToColumns(std::span<const ChannelPoint> points,
                                            std::int64_t fromMs, std::int64_t toMs, int columns) {
    columns = std::max(columns, 1);
    if (points.size() <= 2 * static_cast<std::size_t>(columns))
        return {points.begin(), points.end()};
    // In double: a span of all time would overflow 64-bit arithmetic.
    const double width = std::max(static_cast<double>(toMs) - static_cast<double>(fromMs), 1.0);
    const auto columnOf = [&](std::int64_t t) {
        const double c = (static_cast<double>(t) - static_cast<double>(fromMs)) * columns / width;
        return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(columns - 1)));
    };
    std::vector<ChannelPoint> out;
    out.reserve(2 * static_cast<std::size_t>(columns));
    std::size_t lowest = 0;
    std::size_t highest = 0;
    int column = columnOf(points[0].timeMs);
    const auto flush = [&] {
        out.push_back(points[std::min(lowest, highest)]);
        if (lowest != highest)
            out.push_back(points[std::max(lowest, highest)]);
    };
    for (std::size_t i = 1; i < points.size(); ++i) {
        const int c = columnOf(points[i].timeMs);
        if (c != column) {
            flush();
            column = c;
            lowest = highest = i;
            continue;
        }
        if (points[i].value < points[lowest].value)
            lowest = i;
        if (points[i].value > points[highest].value)
            highest = i;
    }
    flush();
    return out;
}

std::vector<ChannelPoint> visiblePoints(std::span<const ChannelPoint> points, std::int64_t fromMs,
                                        std::int64_t toMs, int columns) {
    const auto byTime = [](const ChannelPoint& p, std::int64_t t) { return p.timeMs < t; };
    const auto first = std::lower_bound(points.begin(), points.end(), fromMs, byTime);
    const auto last =
        std::upper_bound(points.begin(), points.end(), toMs,
                         [](std::int64_t t, const ChannelPoint& p) { return t < p.timeMs; });
    std::vector<ChannelPoint> out;
    if (first != points.begin())
        out.push_back(*(first - 1));
    const std::vector<ChannelPoint> inside =
        decimateToColumns(std::span<const ChannelPoint>(first, last), fromMs, toMs, columns);
    out.insert(out.end(), inside.begin(), inside.end());
    if (last != points.end())
        out.push_back(*last);
    return out;
}

std::vector<TimeTick> utcTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks) {
    constexpr std::int64_t s = 1000;
    constexpr std::int64_t m = 60 * s;
    constexpr std::int64_t h = 60 * m;
    constexpr std::int64_t d = 24 * h;
    constexpr std::array<std::int64_t, 26> kSteps{
        s,      2 * s,  5 * s,  10 * s, 15 * s, 30 * s, m,       2 * m,  5 * m,
        10 * m, 15 * m, 30 * m, h,      2 * h,  3 * h,  6 * h,   12 * h, d,
        2 * d,  7 * d,  14 * d, 28 * d, 56 * d, 91 * d, 182 * d, 364 * d};
    std::vector<TimeTick> ticks;
    if (toMs < fromMs || maxTicks < 1)
        return ticks;
    const double span = static_cast<double>(toMs) - static_cast<double>(fromMs);
    // At most floor(span / step) + 1 multiples of a step lie in the span.
    const auto fits = [&](std::int64_t step) {
        return std::floor(span / static_cast<double>(step)) + 1 <= maxTicks;
    };
    const auto chosen = std::find_if(kSteps.begin(), kSteps.end(), fits);
    if (chosen == kSteps.end())
        return ticks; // wider than the largest step can label
    const std::int64_t step = *chosen;
    const QString format = step < m   ? QStringLiteral("HH:mm:ss")
                           : step < h ? QStringLiteral("HH:mm")
                           : step < d ? QStringLiteral("MM-dd HH:mm")
                                      : QStringLiteral("yyyy-MM-dd");
    // The first multiple of the step at or after fromMs (floor division for times before 1970).
    std::int64_t t = fromMs / step * step;
    if (t < fromMs)
        t += step;
    for (; t <= toMs; t += step) {
        ticks.push_back({t, QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(format)});
        if (toMs - t < step)
            break; // no overflow past the end of time
    }
    return ticks;
}

} // namespace kestavo
