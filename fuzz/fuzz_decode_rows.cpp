// kestavo_decode's input handling: arbitrary bytes, fed whole or in pieces, give the same
// well-formed rows, value rows or findings alike; a CR LF split between two pieces is one
// line end, as it is when whole.
#include "fuzz/fuzz_util.h"
#include "panel/table/decode_rows.h"

#include <string_view>

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

// Seed 0 feeds the input whole, seed 1 a byte at a time, others in pieces of 0 to 6 bytes.
std::string decode(RowFormat format, RowContent content, std::string_view input,
                   std::uint8_t seed) {
    std::string out;
    RowDecoder decoder(format, out, content);
    decoder.beginInput();
    std::size_t pos = 0;
    std::uint32_t state = seed;
    while (pos < input.size()) {
        std::size_t n = input.size() - pos;
        if (seed == 1) {
            n = 1;
        } else if (seed != 0) {
            state = state * 1664525u + 1013904223u;
            n = std::min<std::size_t>(n, (state >> 16) % 7);
        }
        decoder.feed(input.data() + pos, n);
        pos += n;
    }
    decoder.endInput();
    return out;
}

void checkCsv(std::string_view out, int fields) {
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find("\r\n", start);
        require(end != std::string_view::npos, "every row ends in CR LF");
        // Fields: commas outside quotes; a quoted field may hold CR LF, so read on.
        int commas = 0;
        bool quoted = false;
        std::size_t i = start;
        for (; i < out.size(); ++i) {
            const char c = out[i];
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                ++commas;
            else if (c == '\r' && !quoted && i + 1 < out.size() && out[i + 1] == '\n')
                break;
        }
        require(!quoted, "quotes are balanced");
        require(commas == fields - 1, "every row has its number of fields");
        start = i + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const RowFormat format = data[0] & 1 ? RowFormat::Jsonl : RowFormat::Csv;
    const RowContent content = data[0] & 2 ? RowContent::Findings : RowContent::Values;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string whole = decode(format, content, input, 0);
    const std::string pieces =
        decode(format, content, input, static_cast<std::uint8_t>(data[0] | 2));
    require(whole == pieces, "the rows do not depend on how the input arrives");
    require(whole == decode(format, content, input, 1),
            "the rows do not depend on where the input is cut");
    require(QString::fromUtf8(whole).toUtf8() == QByteArray::fromStdString(whole),
            "the output is valid UTF-8");
    if (format == RowFormat::Csv) {
        checkCsv(whole, content == RowContent::Findings ? 5 : 8);
    } else {
        std::size_t start = 0;
        while (start < whole.size()) {
            const std::size_t end = whole.find('\n', start);
            require(end != std::string::npos, "every object ends its line");
            require(whole[start] == '{' && whole[end - 1] == '}', "one object per line");
            start = end + 1;
        }
    }
    return 0;
}
