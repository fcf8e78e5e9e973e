// kestavo_history's rows: values and display texts as kestavo_decode writes them, with the
// time the frame was first heard in front and the line as heard at the end.
#include "archive/history/history_rows.h"

#include "archive/time/utc_time.h"
#include "panel/table/channel_table.h"
#include "panel/table/row_cells.h"

#include <cmath>

namespace kestavo {

HistoryRows::HistoryRows(RowFormat format, std::string& out, std::optional<int> channel)
    : format_(format), out_(out), channel_(channel) {
    if (format_ == RowFormat::Csv) {
        out_ += kHistoryHeader;
        out_ += "\r\n";
    }
}

void HistoryRows::frame(const archive::StoredFrame& f) {
    const long long number = ++numbers_[static_cast<std::size_t>(f.key.kind) - 1];
    if (f.key.kind == archive::FrameKind::AS1) {
        if (!channel_)
            row(f, number, -1, 0);
        return;
    }
    const ChannelGroup group = archive::groupOfKind(f.key.kind);
    for (int c = firstChannel(group); c <= lastChannel(group); ++c) {
        if (channel_ && *channel_ != c)
            continue;
        if (const auto v = f.value(c))
            row(f, number, c, *v);
    }
}

// One row; channel -1 is an AS1 line, whose display is its text.
void HistoryRows::row(const archive::StoredFrame& f, long long number, int channel, double value) {
    std::string& o = out_;
    const std::string time = archive::formatUtc(f.key.timeMs);
    const std::string_view kind = archive::kindTag(f.key.kind);
    const ChannelInfo* info =
        channel >= 0 ? &ChannelTable[static_cast<std::size_t>(channel)] : nullptr;
    char buf[kDisplayBufferSize];
    const std::string_view display =
        info ? std::string_view(
                   buf, static_cast<std::size_t>(formatChannelValueTo(info->display, value, buf)))
             : std::string_view(f.text);
    if (format_ == RowFormat::Csv) {
        o += time;
        o += f.approximate ? ",1," : ",0,";
        if (info) {
            appendCsvValueCells(o, {kind, number, channel, value, display});
        } else {
            o += kind;
            o += ',';
            appendInt(o, number);
            o += ",,,,,";
            appendCsvField(o, display);
        }
        o += ',';
        appendCsvField(o, f.text);
        o += "\r\n";
        return;
    }
    o += "{\"time\":\"";
    o += time;
    o += f.approximate ? "\",\"approximate\":true" : "\",\"approximate\":false";
    o += ",\"kind\":";
    appendJsonString(o, kind);
    o += ",\"frame\":";
    appendInt(o, number);
    appendJsonChannelFields(o, info ? channel : -1, value);
    o += ",\"display\":";
    appendJsonString(o, display);
    o += ",\"text\":";
    appendJsonString(o, f.text);
    o += "}\n";
}

} // namespace kestavo
