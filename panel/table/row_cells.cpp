#include "panel/table/row_cells.h"

#include "panel/table/channel_table.h"

#include <charconv>
#include <cstdio>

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

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char tmp[8];
                std::snprintf(tmp, sizeof tmp, "\\u%04x", c);
                out += tmp;
            } else {
                out += static_cast<char>(c);
            }
        }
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

void appendJsonChannelFields(std::string& out, int channel, double value) {
    if (channel < 0) {
        out += ",\"channel\":null,\"caption\":null,\"unit\":null,\"value\":null";
        return;
    }
    const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(channel)];
    out += ",\"channel\":";
    appendInt(out, channel);
    out += ",\"caption\":";
    appendJsonString(out, info.caption);
    out += ",\"unit\":";
    appendJsonString(out, info.unit);
    out += ",\"value\":";
    appendDouble(out, value);
}

} // namespace kestavo
