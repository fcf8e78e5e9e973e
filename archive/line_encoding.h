// A line's archive form: its kind and comparison key from the decode library, its channel
// values and confidences packed into compact blobs, and back.
#pragma once

#include "archive/archive_records.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestavo::archive {

/// A line as the archive stores it.
struct EncodedLine {
    FrameKind kind = FrameKind::AS1;
    /// What two receptions of the same line share: a frame's compact form (upper case, no
    /// blanks) or an AS1 line upper-cased. Empty for an imported frame without its text.
    QString sameLineKey;
    std::string values;     ///< the group's channel values as little-endian doubles
    std::string confidence; ///< one byte per character, 0 to 255 for 0 to 1
};

/// Classifies and encodes a line; empty when it is neither a frame nor an AS1 line. An
/// input without text is an imported frame whose kind and values are given.
std::optional<EncodedLine> encodeLine(const LineInput& line);

/// The comparison key of a stored line's text (as EncodedLine::sameLineKey).
QString sameLineKeyOf(std::string_view text);

/// Number of channels a kind carries (0 for AS1).
int channelCountOf(FrameKind kind);

/// The values of a values blob; NaN for absent fields.
std::vector<double> decodeValues(const void* blob, int bytes);

/// The value of the n-th channel of a kind in a values blob, or nothing when absent.
std::optional<double> valueInBlob(const void* blob, int bytes, int index);

/// The confidences of a confidence blob.
std::vector<float> decodeConfidence(const void* blob, int bytes);

} // namespace kestavo::archive
