// What a recording's own header says about it: its length, a WAV file's broadcast
// (bext) origination date and time, and the DATE comment of Vorbis, FLAC or a WAV's INFO list.
#pragma once

#include "base/failure.h"

#include <string>

namespace kestavo::audio {

/// The metadata of a recording; strings are empty when the file does not hold them.
struct RecordingMetadata {
    double seconds = 0;          ///< length; 0 when unknown
    std::string originationDate; ///< bext "yyyy-mm-dd"
    std::string originationTime; ///< bext "hh:mm:ss"
    std::string dateComment;     ///< the DATE comment as written
};

/// Reads a recording's metadata into `out`; a failure ("cannot read" the file, and why in a
/// short phrase) when the file cannot be opened as audio.
Failure readRecordingMetadata(const std::string& path, RecordingMetadata& out);

} // namespace kestavo::audio
