#include "panel/table/decode_rows.h"

#include "decode/uppercase.h"
#include "panel/table/channel_table.h"
#include "panel/table/row_cells.h"

#include <QStringDecoder>
#include <string_view>

namespace kestavo {

RowDecoder::RowDecoder(RowFormat format, std::string& out, RowContent content)
    : format_(format), content_(content), out_(out) {
    if (format_ != RowFormat::Csv)
        return;
    if (content_ == RowContent::Findings) {
        out_ += "line,kind,problem,column,detail\r\n";
    } else {
        out_ += "line,";
        out_ += kValueCellsHeader;
        out_ += "\r\n";
    }
}

void RowDecoder::beginInput() {
    pending_.clear();
    atStart_ = true;
    lineNo_ = 0;
}

void RowDecoder::feed(const char* data, std::size_t size) {
    pending_.append(data, size);
    decodeBytes(false);
}

void RowDecoder::endInput() {
    decodeBytes(true);
}

void RowDecoder::decodeBytes(bool final) {
    if (atStart_) {
        if (pending_.size() < 3 && !final)
            return;
        // A UTF-8 byte-order mark at the start of an input is not text.
        if (pending_.starts_with("\xEF\xBB\xBF"))
            pending_.erase(0, 3);
        atStart_ = false;
    }
    // Only whole lines until the end; a UTF-8 sequence never spans a CR or a LF. A CR that
    // is the last byte so far may be the first half of a CR LF, so its line waits.
    std::size_t end = pending_.size();
    if (!final) {
        std::size_t last = pending_.find_last_of("\r\n");
        if (last != std::string::npos && last + 1 == pending_.size() && pending_[last] == '\r')
            last = last == 0 ? std::string::npos : pending_.find_last_of("\r\n", last - 1);
        end = last == std::string::npos ? 0 : last + 1;
    }
    if (end == 0 && !final)
        return;
    // Each piece starts at a line: a U+FEFF there is text like any other character, so the
    // converter must not drop it as a byte-order mark.
    QStringDecoder toUtf16(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString text = toUtf16(QByteArrayView(pending_.data(), static_cast<qsizetype>(end)));
    pending_.erase(0, end);
    decodeLines(text, final);
}

// Splits decoded text at CR LF, LF and lone CR. Text that is not the input's last piece
// ends in a line end whose CR, if it is one, is known not to be followed by a LF.
void RowDecoder::decodeLines(QStringView text, bool final) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        ++lineNo_;
        line(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (final && start < n) {
        ++lineNo_;
        line(text.sliced(start));
    }
}

void RowDecoder::line(QStringView text) {
    if (content_ == RowContent::Findings) {
        for (const LineFinding& f : diagnoseLine(text))
            findingRow(f);
        return;
    }
    const LineKind kind = classifyLine(text, compact_);
    if (kind == LineKind::Text) {
        upper_.clear();
        appendUpperCased(text, upper_);
        textRow(upper_.toUtf8());
    } else if (kind != LineKind::Ignored) {
        const ChannelGroup g = groupOfKind(kind);
        const long long frame = ++frames_[static_cast<int>(g)];
        FieldValue fields[kMaxFields];
        const int n = decodeFields(g, compact_, fields);
        for (int i = 0; i < n; ++i)
            valueRow(g, frame, fields[i]);
    }
}

void RowDecoder::textRow(const QByteArray& display) {
    writeRow("AS1", nullptr,
             std::string_view(display.constData(), static_cast<std::size_t>(display.size())));
}

void RowDecoder::valueRow(ChannelGroup g, long long frame, const FieldValue& f) {
    const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(f.channel)];
    char display[kDisplayBufferSize];
    const int len = formatChannelValueTo(info.display, f.value, display);
    const ValueCells cells{frame, f.channel, f.value};
    writeRow(groupTag(g), &cells, std::string_view(display, static_cast<std::size_t>(len)));
}

// One row; the frame, channel, caption, unit and value cells are empty (null in JSON) for
// a text line.
void RowDecoder::writeRow(std::string_view kind, const ValueCells* v, std::string_view display) {
    std::string& o = out_;
    if (format_ == RowFormat::Csv) {
        appendInt(o, lineNo_);
        o += ',';
        if (v) {
            appendCsvValueCells(o, {kind, v->frame, v->channel, v->value, display});
        } else {
            o += kind;
            o += ",,,,,,";
            appendCsvField(o, display);
        }
        o += "\r\n";
        return;
    }
    o += "{\"line\":";
    appendInt(o, lineNo_);
    o += ",\"kind\":";
    appendJsonString(o, kind);
    o += ",\"frame\":";
    if (v)
        appendInt(o, v->frame);
    else
        o += "null";
    appendJsonChannelFields(o, v ? v->channel : -1, v ? v->value : 0);
    o += ",\"display\":";
    appendJsonString(o, display);
    o += "}\n";
}

// One row per finding: the line, the kind it seems to be, the problem's code, the column in
// the line and the explanation.
void RowDecoder::findingRow(const LineFinding& f) {
    const QByteArray detail = f.detail.toUtf8();
    const std::string_view text(detail.constData(), static_cast<std::size_t>(detail.size()));
    std::string& o = out_;
    if (format_ == RowFormat::Csv) {
        appendInt(o, lineNo_);
        o += ',';
        o += groupTag(f.kind);
        o += ',';
        o += problemCode(f.problem);
        o += ',';
        appendInt(o, f.column);
        o += ',';
        appendCsvField(o, text);
        o += "\r\n";
        return;
    }
    o += "{\"line\":";
    appendInt(o, lineNo_);
    o += ",\"kind\":";
    appendJsonString(o, groupTag(f.kind));
    o += ",\"problem\":";
    appendJsonString(o, problemCode(f.problem));
    o += ",\"column\":";
    appendInt(o, f.column);
    o += ",\"detail\":";
    appendJsonString(o, text);
    o += "}\n";
}

} // namespace kestavo
