// Hearing a whole recording, once or again. A stronger station beside the beacon is set
// aside only once one of its plain lines has been heard, and the beacon's lines before that
// are lost; a recording can be read again with those tones set aside from its start. The
// hearing whose lines hold the most beacon text is kept.
#pragma once

#include "audio/listener.h"
#include "audio/sound/audio_file.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kestavo::audio {

/// What hearing a recording gave.
struct RecordingHeard {
    std::vector<HeardLine> lines;
    ReadResult read;         ///< how reading ended
    bool heardAgain = false; ///< the lines are those of a later hearing
    /// With ListenHints::explain, what became of each stretch in the hearing kept.
    std::vector<StretchReport> reports;
};

/// Characters (blanks aside) in the lines that begin with a beacon tag.
std::size_t beaconCharacters(const std::vector<HeardLine>& lines);

/// Where a recording's mono blocks go: samples, count, sample rate.
using BlockSink = std::function<void(const float*, std::size_t, double)>;
/// A recording that can be read whole, more than once: each call streams it from its start
/// into the sink and tells how reading ended.
using RecordingSource = std::function<ReadResult(const BlockSink&)>;

/// Hears a recording from `source` at its own rate; when the first hearing set other stations'
/// tones aside, hears it again with them set aside from the start (all of them, and each alone when
/// there were two to four: at most six readings in all). When the first reading fails, the lines
/// are those heard before it; when a later one fails, those heard before it; when one is cancelled,
/// none.
RecordingHeard hearRecording(const RecordingSource& source, const ListenHints& hints = {});

/// Hears a recording file. `onProgress` gets the share read of the reading under way (each
/// reading starts again from 0); `cancel`, when set, stops reading.
RecordingHeard hearRecording(const std::string& path, const ListenHints& hints = {},
                             const std::function<void(double)>& onProgress = {},
                             const std::atomic<bool>* cancel = nullptr);

} // namespace kestavo::audio
