#include "tools/cli/option_values.h"

#include "archive/time/utc_time.h"

#include <charconv>
#include <cstdio>

namespace kestavo::cli {

namespace {

// The number of type T that `text` spells in full, as std::from_chars reads it.
template <typename T> std::optional<T> spelledInFull(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> numberIn(std::string_view text, double lo, double hi) {
    const auto value = spelledInFull<double>(text);
    if (!value || !(*value >= lo && *value <= hi))
        return std::nullopt;
    return value;
}

std::optional<int> wholeNumberIn(std::string_view text, int lo, int hi) {
    const auto value = spelledInFull<int>(text);
    if (!value || *value < lo || *value > hi)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> utcTime(std::string_view text) {
    return archive::parseUtc(text);
}

std::optional<RowFormat> rowFormat(std::string_view text) {
    if (text == "csv")
        return RowFormat::Csv;
    if (text == "jsonl")
        return RowFormat::Jsonl;
    return std::nullopt;
}

std::string numberFromTo(double lo, double hi) {
    char text[64];
    std::snprintf(text, sizeof text, "a number from %g to %g", lo, hi);
    return text;
}

std::string needs(const Arg& arg, std::string_view what) {
    return std::string(arg.name) + " needs " + std::string(what) + ", not '" +
           std::string(arg.value) + "'";
}

std::string unknownFormat(const Arg& arg) {
    return "unknown format '" + std::string(arg.value) + "'";
}

} // namespace kestavo::cli
