#include "panel/row_cells.h"

#include "panel/channel_table.h"

#include <charconv>

namespace kestavo {

void appendInt(std::string& out, long long v) {
    char tmp[24];
    out.append(tmp, static_cast<std::size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
}

void appendDouble(std::string& out, double v) {
    char tmp[64];
    out.append(tmp, static_cast<std::size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
}

void appendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendCsvValueCells(std::string& out, const ChannelValueRow& row) {
    const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(row.channel)];
    out += row.kind;
    out += ',';
    appendInt(out, row.frame);
    out += ',';
    appendInt(out, row.channel);
    out += ',';
    appendCsvField(out, info.caption);
    out += ',';
    appendCsvField(out, info.unit);
    out += ',';
    appendDouble(out, row.value);
    out += ',';
    appendCsvField(out, row.display);
}

} // namespace kestavo
