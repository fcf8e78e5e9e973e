// What the history chart draws of a channel's points: at most two per pixel column, and
// the UTC ticks of its time axis. No widgets.
#pragma once

#include "archive/archive_records.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace kestavo {

/// Reduces points (in order of time) to the lowest and the highest of each of `columns`
/// equal columns of the span [fromMs, toMs], each column's two in the order they came, so
/// the line drawn through them covers every pixel the full line would, and no excursion is
/// lost. Points outside the span fall into the first or last column. Points that are
/// already at most two per column on average are returned as they are.
std::vector<archive::ChannelPoint> decimateToColumns(std::span<const archive::ChannelPoint> points,
                                                     std::int64_t fromMs, std::int64_t toMs,
                                                     int columns);

/// The points of a sorted series that a chart showing [fromMs, toMs] on `columns` pixel
/// columns draws: those inside the span, decimated, with the nearest point on either side
/// kept so the line runs on to the chart's edges.
std::vector<archive::ChannelPoint> visiblePoints(std::span<const archive::ChannelPoint> points,
                                                 std::int64_t fromMs, std::int64_t toMs,
                                                 int columns);

/// One labelled tick of a time axis.
struct TimeTick {
    std::int64_t ms;
    QString label;
};

/// Ticks for a time axis over [fromMs, toMs] in UTC, at most `maxTicks`: at whole multiples
/// of a round step (1 s up to a year's worth of days) counted from midnight UTC, labelled
/// "HH:mm:ss" below a minute's step, "HH:mm" below an hour's, "MM-dd HH:mm" below a day's
/// and "yyyy-MM-dd" from a day's on.
std::vector<TimeTick> utcTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks);

} // namespace kestavo
