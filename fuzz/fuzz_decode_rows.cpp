// kestavo_decode's input handling: arbitrary bytes, fed whole or in pieces, give the same
// well-formed rows.
#include "tools/decode_rows.h"
#include "fuzz/fuzz_util.h"

#include <string_view>

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

std::string decode(RowFormat format, std::string_view input, std::uint8_t seed) {
    std::string out;
    RowDecoder decoder(format, out);
    decoder.beginInput();
    std::size_t pos = 0;
    std::uint32_t state = seed;
    while (pos < input.size()) {
        std::size_t n = input.size() - pos;
        if (seed != 0) {
            state = state * 1664525u + 1013904223u;
            n = std::min<std::size_t>(n, (state >> 16) % 7);
        }
        decoder.feed(input.data() + pos, n);
        pos += n;
    }
    decoder.endInput();
    return out;
}

void checkCsv(std::string_view out) {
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
        require(commas == 7, "every row has eight fields");
        start = i + 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const RowFormat format = data[0] & 1 ? RowFormat::Jsonl : RowFormat::Csv;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string whole = decode(format, input, 0);
    const std::string pieces = decode(format, input, static_cast<std::uint8_t>(data[0] | 1));
    require(whole == pieces, "the rows do not depend on how the input arrives");
    require(QString::fromUtf8(whole).toUtf8() == QByteArray::fromStdString(whole),
            "the output is valid UTF-8");
    if (format == RowFormat::Csv) {
        checkCsv(whole);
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
