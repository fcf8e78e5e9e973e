// The archive's frames as output rows for kestavo_history: one CSV or JSON Lines row per
// channel value and per "AS1" line, each with the frame's UTC time.
#pragma once

#include "archive/archive_records.h"
#include "panel/table/decode_rows.h"

#include <array>
#include <optional>
#include <string>

namespace kestavo {

/// The CSV header of kestavo_history's rows.
inline constexpr std::string_view kHistoryHeader =
    "time,approximate,kind,frame,channel,caption,unit,value,display,text";

/// Writes stored frames as rows appended to a string. Frames are numbered per kind from 1
/// in the order they are written.
class HistoryRows {
public:
    /// Starts the output: the CSV header, or nothing for JSON Lines. With `channel`, only
    /// that channel's rows are written.
    HistoryRows(RowFormat format, std::string& out, std::optional<int> channel = {});

    /// Appends the rows of one frame (none when it does not carry the chosen channel).
    void frame(const archive::StoredFrame& frame);

private:
    void row(const archive::StoredFrame& f, long long number, int channel, double value);

    RowFormat format_;
    std::string& out_;
    std::optional<int> channel_;
    std::array<long long, archive::kFrameKindCount> numbers_{};
};

} // namespace kestavo
