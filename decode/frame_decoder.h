// The decode pass: beacon text in, "AS1" log lines and stored frames out.
#pragma once

#include "decode/telemetry.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kestavo {

/// How a field's value n becomes a channel value.
enum class Conversion : std::uint8_t {
    Raw,
    Battery,
    Current,
    CurrentDiv3,
    CurrentDiv2,
    CurrentTimes2,
    DoubledCurrentDiv1_5,
    DoubledCurrentDiv1_3,
    DoubledCurrentDiv1_6,
    Bus,
    Temperature,
};

/// One field of a frame: where it is cut from the compact line (1-based), where it goes.
struct FieldSpec {
    std::uint8_t start;
    std::uint8_t length;
    std::uint8_t channel;
    Conversion conversion;
};

/// Longest compact frame line (AS4).
inline constexpr int kMaxFrameLength = 26;
/// Most fields in one frame (AS4).
inline constexpr int kMaxFields = 12;

/// Exact compact length of a group's frame line.
int frameLength(ChannelGroup g);

/// The fields of a group's frame, in the order the decode pass reads them.
std::span<const FieldSpec> frameFields(ChannelGroup g);

/// The one character the compact line leaves out: the blank (U+0020). Other white space
/// stays in it and counts as a character.
constexpr bool isDroppedBlank(char16_t c) {
    return c == u' ';
}

/// Converts a field value; empty when the conversion fails (an integer overflow or the
/// square root of a negative number).
std::optional<double> convertField(Conversion c, std::int32_t n);

/// The compact form of a line that may be a frame: upper-cased, spaces removed.
struct CompactLine {
    std::array<char16_t, kMaxFrameLength> chars{};
    int length = 0;
};

/// What one line is.
enum class LineKind : std::uint8_t { Ignored, Text, AS2, AS3, AS4, AS5 };

/// The group of a frame line kind.
constexpr ChannelGroup groupOfKind(LineKind k) {
    return static_cast<ChannelGroup>(static_cast<int>(k) - static_cast<int>(LineKind::AS2));
}

/// Classifies one line (without its line end): an "AS1" text line, a frame of one of the
/// four kinds (then `compact` holds its compact form), or nothing.
LineKind classifyLine(QStringView line, CompactLine& compact);

/// One decoded field: the channel and its converted value.
struct FieldValue {
    int channel;
    double value;
};

/// Decodes the fields of a recognised frame in field-table order into out (room for
/// kMaxFields). Fields whose conversion fails are left out. Returns how many were written.
int decodeFields(ChannelGroup g, const CompactLine& compact, FieldValue* out);

/// Calls f(line) for every piece of text between CR LF pairs; a text without one is one line.
template <typename F> void splitAtCrLf(QStringView text, F&& f) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', from);
        if (cr < 0)
            break;
        if (cr + 1 < n && text[cr + 1] == u'\n') {
            f(text.sliced(start, cr - start));
            start = cr + 2;
            from = start;
        } else {
            from = cr + 1;
        }
    }
    f(text.sliced(start));
}

/// Calls f(line) for every line of text split at CR LF pairs only. An empty text has no
/// line; a text ending in CR LF has an empty last line.
template <typename F> void forEachCrLfLine(QStringView text, F&& f) {
    if (!text.isEmpty())
        splitAtCrLf(text, f);
}

/// Calls f(line) for every line of a text document's raw text, whose block breaks are
/// U+2029: the same lines as the text with every block break written as CR LF and then
/// split at CR LF pairs.
template <typename F> void forEachBlockLine(QStringView raw, F&& f) {
    if (raw.isEmpty())
        return;
    qsizetype start = 0;
    for (;;) {
        const qsizetype sep = raw.indexOf(QChar::ParagraphSeparator, start);
        if (sep < 0)
            break;
        splitAtCrLf(raw.sliced(start, sep - start), f);
        start = sep + 1;
    }
    splitAtCrLf(raw.sliced(start), f);
}

/// One decode pass over the whole text: every "AS1" line is appended upper-cased, followed
/// by CR LF, to log; every recognised frame raises its store's counter and its fields go to
/// the slot that gives. Keeps nothing between passes; never throws.
void decodePass(QStringView text, TelemetryStore& store, QString& log);

/// The same pass over a text document's raw text, whose block breaks (U+2029) are line
/// breaks: exactly decodePass over that text with every block break written as CR LF.
void decodeBlockText(QStringView raw, TelemetryStore& store, QString& log);

} // namespace kestavo
