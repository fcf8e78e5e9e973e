// Why a line of beacon text does not decode as it was meant to: the examination of one
// line, read the way the decode pass reads it. It changes nothing; the pass still steps over
// damaged lines without a word.
#pragma once

#include "decode/telemetry.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace kestavo {

/// What is wrong with a line.
enum class LineProblem : std::uint8_t {
    /// A frame tag ("AS2" to "AS5") on a line that is not that kind's length.
    Length,
    /// A field of a recognised frame holds a character that is not a hex digit.
    NotHex,
    /// The length and digits fit one frame kind, but the tag does not read as one.
    Tag,
};

/// The short code of a problem: "length", "not-hex" or "tag".
const char* problemCode(LineProblem p);

/// One thing wrong with a line.
struct LineFinding {
    /// The frame kind the line seems to be.
    ChannelGroup kind;
    LineProblem problem;
    /// 1-based position in the line as typed (blanks counted) of the character concerned:
    /// the first character of the tag for a length or tag problem, the offending
    /// character for a field.
    qsizetype column;
    /// A short explanation in plain English.
    QString detail;
};

/// Examines one line (without its line end), upper-cased and without blanks as the decode
/// pass reads it. A cleanly decoding frame, an "AS1" line, an empty line and a line that
/// looks like no frame have no finding; a field problem is reported once per field, in
/// field order.
std::vector<LineFinding> diagnoseLine(QStringView line);

/// Whether diagnoseLine would find anything, without the explanations; reads no further
/// into a long line than the longest frame reaches.
bool hasFinding(QStringView line);

} // namespace kestavo
