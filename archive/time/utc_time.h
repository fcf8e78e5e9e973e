// UTC times as milliseconds since 1970-01-01T00:00:00Z: read from and written as ISO 8601
// text, independent of the machine's time zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestavo::archive {

/// Milliseconds since 1970-01-01T00:00:00Z of a calendar date and time (UTC); the fields are
/// not checked.
std::int64_t utcMilliseconds(int year, int month, int day, int hour, int minute, int second,
                             int millisecond = 0);

/// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS" or with a fraction of
/// a second (to the millisecond; a blank may stand for the T), ending in nothing or "Z" (UTC) or
/// "+HH:MM" / "-HH:MM" (an offset from UTC). Empty for anything else, or a field out of range.
std::optional<std::int64_t> parseUtc(std::string_view text);

/// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string formatUtc(std::int64_t ms);

/// The clock's current UTC time.
std::int64_t nowUtcMs();

} // namespace kestavo::archive
