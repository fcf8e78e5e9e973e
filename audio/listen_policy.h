// How the listener trades look-ahead for latency: a recording is heard with seconds of
// look-ahead (the tone is known before its samples are mixed, and a line ends only after a
// long pause); listening live, each line comes out within about a second of its end, for a
// little less sensitivity. One record of values, the same stages for both.
#pragma once

#include "audio/baseband/baseband_mixer.h"
#include "audio/tone/tone_tracker.h"

#include <cstdint>

namespace kestavo::audio {

struct ListenPolicy {
    /// The mixer runs this many input samples behind the spectrum, so that the tone is known
    /// before its samples are mixed.
    std::int64_t mixDelay = 0;
    /// Input samples kept for the spectrum and the mixer (and for mixing a line again).
    std::int64_t keptSamples = 0;
    /// A line is mixed again from the kept samples with the tone as known at its end (so
    /// that a tone found during the first line applies to all of it).
    bool remixLines = false;

    /// A stretch starts this long (s) before its first activity...
    double leadSeconds = 1.0;
    /// ...or this long while the tone is not found or was found only just now (the line may
    /// have begun before its activity could be seen), never reaching back into the stretch
    /// before nor past the oldest kept sample.
    double leadBeforeToneSeconds = 1.0;
    bool leadFromKeptSamples = false;

    /// A pause of this many units, and at least this long (s), ends a stretch; the unit is
    /// the last line's, or (when `pauseOfLineUnderWay`) the one of the line under way.
    double pauseUnits = 12;
    double shortestPauseSeconds = 1.2;
    bool pauseOfLineUnderWay = false;

    /// A strong line ends at its last 20 ms sum clearly above the noise rather than at the
    /// end of its last active block.
    bool endAtLastKey = false;

    /// Recordings: the full look-ahead.
    static ListenPolicy forRecording() {
        ListenPolicy p;
        p.mixDelay = static_cast<std::int64_t>(kLookAheadSeconds * ToneTracker::kRate);
        p.keptSamples = p.mixDelay + ToneTracker::kFftSize;
        return p;
    }

    /// Listening live: half a spectrum of look-ahead, the line mixed again at its end, and a
    /// pause of 8 units (at least 0.45 s) ends it; word spaces are 7 units.
    static ListenPolicy forLive() {
        ListenPolicy p;
        p.mixDelay = ToneTracker::kFftSize / 2;
        p.keptSamples = kLiveKeptSamples;
        p.remixLines = true;
        p.leadBeforeToneSeconds = 4.0;
        p.leadFromKeptSamples = true;
        p.pauseUnits = 8;
        p.shortestPauseSeconds = 0.45;
        p.pauseOfLineUnderWay = true;
        p.endAtLastKey = true;
        return p;
    }

private:
    static constexpr double kLookAheadSeconds = 3.0;
    // Live, the samples of the longest stretch are kept (2^20 samples, 131 s).
    static constexpr std::int64_t kLiveKeptSamples = std::int64_t(1) << 20;
};

} // namespace kestavo::audio
