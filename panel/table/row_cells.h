// The cells of a channel value row, shared by the command line's output and the window's
// telemetry export, so that both write the same text for the same value.
#pragma once

#include <string>
#include <string_view>

namespace kestavo {

/// The CSV header of the value cells.
inline constexpr std::string_view kValueCellsHeader =
    "kind,frame,channel,caption,unit,value,display";

/// One channel value of one frame, with the text its value box shows.
struct ChannelValueRow {
    std::string_view kind; // the frame's tag, "AS2" to "AS5"
    long long frame;       // the frame's number within its kind, from 1
    int channel;           // 0 to 28
    double value;
    std::string_view display; // with "." as decimal separator; empty when it cannot be shown
};

/// Appends an integer in decimal.
void appendInt(std::string& out, long long v);

/// Appends the shortest decimal text that reads back as the same double.
void appendDouble(std::string& out, double v);

/// Appends one CSV field (RFC 4180): in double quotes, inner quotes doubled, when it holds a
/// comma, a quote, a CR or a LF; as it stands otherwise.
void appendCsvField(std::string& out, std::string_view text);

/// Appends a JSON string: in double quotes, with quotes, backslashes and control characters
/// escaped.
void appendJsonString(std::string& out, std::string_view text);

/// Appends "kind,frame,channel,caption,unit,value,display" for a channel value, caption and
/// unit from the channel table; no line end.
void appendCsvValueCells(std::string& out, const ChannelValueRow& row);

/// Appends `,"channel":…,"caption":…,"unit":…,"value":…` for a channel value, caption and
/// unit from the channel table; the same keys with null when `channel` is negative (a text
/// line).
void appendJsonChannelFields(std::string& out, int channel, double value);

} // namespace kestavo
