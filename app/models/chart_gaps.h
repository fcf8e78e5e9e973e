// Where the history chart's line breaks: between passes the beacon is out of reach for hours,
// and a line drawn across such a gap would show values nobody heard. No widgets.
#pragma once

#include "archive/archive_records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kestavo {

/// The shortest gap that breaks the line (milliseconds): a channel's frames come every 20 s
/// to a minute or two within a pass, and a fade of a few minutes in the middle of a pass is
/// still one pass; the next pass is an hour and a half or more away.
inline constexpr std::int64_t kMinChartGapMs = 5 * 60 * 1000;

/// A gap is at least this many times the typical spacing of the points: a series whose
/// frames are further apart (a sparse import, one kind heard now and then) is not broken at
/// every point, only where the spacing jumps well beyond its usual one.
inline constexpr std::int64_t kGapSpacingFactor = 10;

/// The median spacing of consecutive points (sorted by time); 0 for fewer than two.
std::int64_t typicalSpacingMs(std::span<const archive::ChannelPoint> points);

/// The spacing beyond which two consecutive points are drawn unjoined:
/// the larger of kMinChartGapMs and kGapSpacingFactor times the typical spacing.
std::int64_t chartGapMs(std::span<const archive::ChannelPoint> points);

/// Splits sorted points into runs, a new run starting wherever a point lies more than `gapMs`
/// after the one before it. No run is empty; no points give no runs.
std::vector<std::span<const archive::ChannelPoint>>
splitAtGaps(std::span<const archive::ChannelPoint> points, std::int64_t gapMs);

/// The line segments a chart showing [fromMs, toMs] on `columns` pixel columns draws of a
/// sorted series: its runs (split at `gapMs`, the whole series' chartGapMs(), so a view
/// inside a gap sees it as one) that reach into the span, each as visiblePoints() draws it,
/// so no line crosses a gap and no line is drawn from a run wholly outside the span.
std::vector<std::vector<archive::ChannelPoint>>
drawnSegments(std::span<const archive::ChannelPoint> points, std::int64_t gapMs,
              std::int64_t fromMs, std::int64_t toMs, int columns);

} // namespace kestavo
