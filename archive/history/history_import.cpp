// The CSV reader for kestavo_history --import: RFC 4180 records, columns found by name in
// the header, rows grouped into frames.
#include "archive/history/history_import.h"

#include "archive/line_encoding.h"
#include "archive/time/utc_time.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace kestavo {

namespace {

// Splits CSV text into records of fields; quotes may hold commas, quotes and line ends.
// A record ends at CR LF, LF or a lone CR outside quotes.
std::vector<std::vector<std::string>> parseCsv(std::string_view s) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<long long> parseInteger(std::string_view s) {
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> parseValue(std::string_view s) {
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::string at(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// The lines of the CSV text, appended to `lines`; an empty string, or why it cannot be read.
std::string readLines(std::string_view csv, const std::string& sourceName,
                      std::vector<archive::LineInput>& lines) {
    if (csv.starts_with("\xEF\xBB\xBF"))
        csv.remove_prefix(3);
    const auto records = parseCsv(csv);
    if (records.empty())
        return "the file is empty";
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < records[0].size(); ++i)
        column.emplace(records[0][i], i);
    if (!column.contains("time"))
        return "the file has no time column (add one, UTC, e.g. 2024-05-01T12:00:00Z, to "
               "tell when each frame was heard)";
    for (const char* name : {"kind", "frame", "channel", "value"})
        if (!column.contains(name))
            return std::string("the file has no ") + name + " column";
    const auto cell = [&](const std::vector<std::string>& r, const char* name) -> std::string {
        const auto it = column.find(name);
        return it != column.end() && it->second < r.size() ? r[it->second] : std::string();
    };

    // The frame being gathered: its rows share time, kind and frame number.
    std::string current;
    for (std::size_t n = 1; n < records.size(); ++n) {
        const auto& r = records[n];
        const std::size_t lineNo = n + 1;
        if (r.size() == 1 && r[0].empty())
            continue;
        const std::string time = cell(r, "time");
        const auto ms = archive::parseUtc(time);
        if (!ms)
            return at(lineNo, "'" + time + "' is not a UTC time");
        const auto kind = archive::kindOfTag(cell(r, "kind"));
        if (!kind)
            return at(lineNo, "'" + cell(r, "kind") + "' is not a kind AS1 to AS5");
        const std::string frameKey = time + ',' + cell(r, "kind") + ',' + cell(r, "frame");
        if (frameKey != current || *kind == archive::FrameKind::AS1) {
            current = frameKey;
            archive::LineInput l;
            l.timeMs = *ms;
            const std::string approximate = cell(r, "approximate");
            l.approximate = approximate == "1" || approximate == "true";
            l.source = archive::SourceKind::Import;
            l.sourceName = sourceName;
            l.kind = *kind;
            l.text = cell(r, "text");
            if (*kind == archive::FrameKind::AS1 && l.text.empty())
                l.text = cell(r, "display");
            else if (l.text.empty())
                l.values.assign(static_cast<std::size_t>(archive::channelCountOf(*kind)),
                                std::numeric_limits<double>::quiet_NaN());
            lines.push_back(std::move(l));
        }
        archive::LineInput& l = lines.back();
        if (*kind == archive::FrameKind::AS1 || !l.text.empty())
            continue;
        const auto channel = parseInteger(cell(r, "channel"));
        const auto group = channel ? groupOf(static_cast<int>(*channel)) : std::nullopt;
        if (!group || archive::kindOfGroup(*group) != *kind)
            return at(lineNo, "'" + cell(r, "channel") + "' is not a channel of " +
                                  archive::kindTag(*kind));
        const auto value = parseValue(cell(r, "value"));
        if (!value)
            return at(lineNo, "'" + cell(r, "value") + "' is not a number");
        l.values[static_cast<std::size_t>(*channel - firstChannel(*group))] = *value;
    }
    return {};
}

} // namespace

Failure readTelemetryCsv(std::string_view csv, const std::string& sourceName,
                         std::vector<archive::LineInput>& lines) {
    std::string why = readLines(csv, sourceName, lines);
    if (why.empty())
        return {};
    return {"cannot import", sourceName, std::move(why)};
}

} // namespace kestavo
