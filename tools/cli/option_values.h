// The values the command lines' options take: numbers within a range, UTC times and the row
// formats, each read whole or not at all, and the message for a value that is wrong.
#pragma once

#include "panel/table/decode_rows.h"
#include "tools/cli/cli_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestavo::cli {

/// The number `text` spells in full ("18", "2.5", "1e3"; no blanks, no '+'), when it lies
/// within [lo, hi].
std::optional<double> numberIn(std::string_view text, double lo, double hi);

/// The whole number `text` spells in full in decimal digits (a leading '-' allowed, no blanks,
/// no '+'), when it lies within [lo, hi].
std::optional<int> wholeNumberIn(std::string_view text, int lo, int hi);

/// The UTC time `text` spells, in milliseconds since 1970: "2024-05-01", "2024-05-01T12:00:00Z",
/// with an offset such as "+02:00"; as the archive reads times.
std::optional<std::int64_t> utcTime(std::string_view text);

/// The row format `text` names: exactly "csv" or "jsonl".
std::optional<RowFormat> rowFormat(std::string_view text);

/// "a number from LO to HI", the bounds written as printf's %g writes them.
std::string numberFromTo(double lo, double hi);

/// What a time option needs: "a UTC time such as 2024-05-01T12:00:00Z".
inline constexpr std::string_view kUtcTimeNeeded = "a UTC time such as 2024-05-01T12:00:00Z";

/// The message for an option's wrong value: "NAME needs WHAT, not 'VALUE'".
std::string needs(const Arg& arg, std::string_view what);

/// The message for a --format value that names no format: "unknown format 'VALUE'".
std::string unknownFormat(const Arg& arg);

} // namespace kestavo::cli
