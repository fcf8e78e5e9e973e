// The last pass among the archive's times, the spans of the range choices, a frame's age.
#include "app/models/history_range.h"

namespace kestavo {

std::int64_t lastRunStart(std::span<const std::int64_t> times, std::int64_t gapMs) {
    if (times.empty())
        return 0;
    std::size_t i = times.size() - 1;
    while (i > 0 && times[i] - times[i - 1] <= gapMs)
        --i;
    return times[i];
}

TimeSpan spanOfRange(HistoryRange range, std::int64_t nowMs, std::int64_t passStartMs) {
    TimeSpan span;
    switch (range) {
    case HistoryRange::LastPass:
        span.fromMs = passStartMs;
        break;
    case HistoryRange::Day:
        span.fromMs = nowMs - kDayMs;
        break;
    case HistoryRange::Week:
        span.fromMs = nowMs - kWeekMs;
        break;
    case HistoryRange::Everything:
        break;
    }
    return span;
}

QString ageText(std::int64_t ageMs) {
    constexpr std::int64_t kSecondMs = 1000;
    constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
    constexpr std::int64_t kHourMs = 60 * kMinuteMs;
    const bool ahead = ageMs < 0;
    const std::int64_t a = ahead ? -ageMs : ageMs;
    QString words;
    if (a < kMinuteMs)
        words = QStringLiteral("%1 s").arg(a / kSecondMs);
    else if (a < kHourMs)
        words = QStringLiteral("%1 min").arg(a / kMinuteMs);
    else if (a < kDayMs)
        words = (a % kHourMs) / kMinuteMs == 0
                    ? QStringLiteral("%1 h").arg(a / kHourMs)
                    : QStringLiteral("%1 h %2 min").arg(a / kHourMs).arg((a % kHourMs) / kMinuteMs);
    else
        words =
            a / kDayMs == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(a / kDayMs);
    return ahead ? QStringLiteral("in ") + words : words + QStringLiteral(" ago");
}

} // namespace kestavo
