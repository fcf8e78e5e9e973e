// The spans of time the telemetry history window shows: the last pass, the last day, the
// last week or everything, and how old a frame is in words. No widgets.
#pragma once

#include <QString>
#include <cstdint>
#include <limits>
#include <span>

namespace kestavo {

/// The choices of the window's range box, in its order.
enum class HistoryRange { LastPass, Day, Week, Everything };

/// Two receptions further apart than this (milliseconds) belong to different passes. The
/// beacon sends a line every 20 s or so while the satellite is in view and a pass lasts at
/// most about a quarter of an hour, so a fade inside a pass is far shorter; the satellite
/// comes back over a station after one orbit, about 95 minutes, so two passes are always
/// further apart.
inline constexpr std::int64_t kPassGapMs = 20 * 60 * 1000;

inline constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
inline constexpr std::int64_t kWeekMs = 7 * kDayMs;

/// A span of UTC milliseconds, both ends inclusive.
struct TimeSpan {
    std::int64_t fromMs = std::numeric_limits<std::int64_t>::min();
    std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
    bool operator==(const TimeSpan&) const = default;
};

/// The first of the latest run of times (ascending) in which no two neighbours lie more than
/// `gapMs` apart; the first time when the run reaches back to it. 0 for no times.
std::int64_t lastRunStart(std::span<const std::int64_t> times, std::int64_t gapMs);

/// The span a range choice selects: the last pass from `passStartMs` on, the last day or week
/// up to `nowMs`, or all time. Every span runs on to the end of time, so that frames heard
/// since (or stamped a little ahead of the clock) are in it.
TimeSpan spanOfRange(HistoryRange range, std::int64_t nowMs, std::int64_t passStartMs);

/// How long ago a frame was sent, in words: "12 s ago", "3 min ago", "2 h 5 min ago",
/// "3 days ago" ("1 day ago"), or "in 40 s" for a time still ahead of the clock.
QString ageText(std::int64_t ageMs);

} // namespace kestavo
