// What the telemetry archive holds: heard lines with their kind, text, confidence and
// channel values, and the receptions that tell when and where each was heard.
#pragma once

#include "decode/telemetry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestavo::archive {

/// The kind of a stored line: an "AS1" text line or a frame of one of the four groups.
/// The numbers are stored in the archive and never change.
enum class FrameKind : std::uint8_t { AS1 = 1, AS2 = 2, AS3 = 3, AS4 = 4, AS5 = 5 };

inline constexpr int kFrameKindCount = 5;

/// "AS1" to "AS5".
const char* kindTag(FrameKind kind);

/// The kind of a tag "AS1" to "AS5" (upper or lower case); empty for anything else.
std::optional<FrameKind> kindOfTag(std::string_view tag);

/// The kind that carries a channel's values.
FrameKind kindOfGroup(ChannelGroup group);

/// The group whose values a frame kind carries (AS2 to AS5; not for AS1).
ChannelGroup groupOfKind(FrameKind kind);

/// Where a line came from. The numbers are stored in the archive and never change.
/// Satnogs: the audio of a SatNOGS observation, named as observationSourceName() names it.
/// SatnogsDb: a frame read from SatNOGS DB, named after the observer who sent it there.
enum class SourceKind : std::uint8_t {
    Live = 1,
    Recording = 2,
    Typed = 3,
    Import = 4,
    Satnogs = 5,
    SatnogsDb = 6
};

/// One line to store: as heard (or typed, or imported), when, and from where.
struct LineInput {
    std::string text;              ///< the line as heard, UTF-8, without a line end
    std::vector<float> confidence; ///< one per character (0 to 1); empty when unknown
    std::int64_t timeMs = 0;       ///< UTC milliseconds when the line's first character was sent
    bool approximate = false;      ///< the time is an estimate (a recording of unknown start)
    SourceKind source = SourceKind::Typed;
    std::string sourceName;               ///< input name, recording's file name, imported file
    std::optional<std::int64_t> offsetMs; ///< a recording's line: milliseconds into the file
    /// An imported frame without its text: its values by channel (NaN where absent); used
    /// only when `text` is empty.
    std::vector<double> values;
    FrameKind kind = FrameKind::AS1; ///< the kind of an imported frame without its text
};

/// A frame's identity in the archive: its kind, the time of its first reception, and a
/// number that tells apart different frames of one kind in the same millisecond.
struct FrameKey {
    FrameKind kind = FrameKind::AS1;
    std::int64_t timeMs = 0;
    int seq = 0;
};

/// One stored line: the kind, the time of its first reception, its text as first heard,
/// the per-character confidence, and for frames the values of the group's channels.
struct StoredFrame {
    FrameKey key;
    bool approximate = false;
    std::string text;
    std::vector<float> confidence; ///< empty when unknown; steps of 1/255
    /// Values of the group's channels, first channel first, exactly as the decode library
    /// gave them; NaN for a field whose conversion failed. Empty for an AS1 line.
    std::vector<double> values;

    /// The value of a channel, or nothing when the frame does not carry it.
    std::optional<double> value(int channel) const;
};

/// One time a stored line was heard, typed or imported.
struct Reception {
    std::int64_t timeMs = 0;
    bool approximate = false;
    SourceKind source = SourceKind::Typed;
    std::string sourceName;
    std::optional<std::int64_t> offsetMs;
};

/// One value of one channel at one time, for charts.
struct ChannelPoint {
    std::int64_t timeMs;
    double value;
};

/// What adding one line did.
enum class AddOutcome : std::uint8_t {
    NewFrame,     ///< a line not stored before
    NewReception, ///< a line already stored, heard again by another source or at another time
    AlreadyKnown, ///< this very reception was stored before: nothing added
    NotALine,     ///< neither a frame nor an AS1 line: nothing stored
};

} // namespace kestavo::archive
