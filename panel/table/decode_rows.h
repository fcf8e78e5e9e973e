// Beacon bytes to output rows, for the kestavo_decode command line: one CSV or JSON
// Lines row per channel value of every frame and per "AS1" text line, or one per finding
// of the line examiner.
#pragma once

#include "decode/frame_decoder.h"
#include "decode/line_diagnosis.h"
#include "panel/table/channel_table.h"

#include <QString>
#include <array>
#include <string>
#include <string_view>

namespace kestavo {

enum class RowFormat { Csv, Jsonl };

/// What the rows tell: the decoded values and text lines, or what is wrong with the lines
/// that do not decode as meant.
enum class RowContent { Values, Findings };

/// Decodes UTF-8 beacon text into rows appended to an output string. Inputs are fed in
/// pieces of any size; lines end at LF, CR LF or a lone CR. Frames are numbered per kind
/// from 1 across all inputs, lines from 1 within each input.
class RowDecoder {
public:
    /// Starts the output: the CSV header row, or nothing for JSON Lines.
    RowDecoder(RowFormat format, std::string& out, RowContent content = RowContent::Values);

    /// Starts a new input: line numbers restart, a leading byte-order mark is skipped.
    void beginInput();
    /// Decodes the whole lines in what has been fed so far.
    void feed(const char* data, std::size_t size);
    /// Decodes what is left of the input, a last line without a line end included.
    void endInput();

private:
    void decodeBytes(bool final);
    void decodeLines(QStringView text, bool final);
    void line(QStringView text);
    struct ValueCells {
        long long frame;
        int channel;
        double value;
    };
    void textRow(const QByteArray& display);
    void valueRow(ChannelGroup g, long long frame, const FieldValue& f);
    void writeRow(std::string_view kind, const ValueCells* cells, std::string_view display);
    void findingRow(const LineFinding& f);

    RowFormat format_;
    RowContent content_;
    std::string& out_;
    std::string pending_;
    bool atStart_ = true;
    long long lineNo_ = 0;
    CompactLine compact_;
    QString upper_;
    std::array<long long, kGroupCount> frames_{};
};

} // namespace kestavo
