// Hearing the beacon: a streaming decoder that takes mono audio samples and gives back the
// beacon lines it heard, each character with a confidence.
#pragma once

#include "audio/keying/stretch_report.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kestavo::audio {

/// One beacon line as heard: upper-case text without a line end, one confidence (0 to 1)
/// per character, and where in the stream it was sent (seconds from the first sample).
struct HeardLine {
    std::string text;
    std::vector<float> confidence;
    double startSeconds = 0;
    double endSeconds = 0;
};

/// What the caller may know in advance; 0 means unknown. Hints narrow the search but are
/// not requirements: a wrong hint must not stop the decoder from hearing the beacon.
struct ListenHints {
    double wpm = 0;
    double toneHz = 0;
    /// Listening live: each line comes out within about a second of its end, for a little
    /// less sensitivity (the tone is followed with less look-ahead, and a shorter pause
    /// ends a line). Recordings are heard with the full look-ahead.
    bool live = false;
    /// Tones (Hz) known to be other stations' (heard so in an earlier hearing of the same
    /// recording): set aside from the start, so that the beacon beside them is followed from
    /// its first line. While no other keyed tone is there, they are still heard.
    std::vector<double> otherTones = {};
    /// Keep a report of each stretch heard (takeReports), to say why a tone gave no line.
    bool explain = false;
};

/// Streaming decoder: push samples in blocks of any size; lines come out as they end.
/// Memory does not grow with the length of the stream.
class BeaconListener {
public:
    /// The rate (Hz) the listener hears at: other rates are resampled to it first, and
    /// samples at this rate are taken as they are.
    static constexpr double kHearingRate = 8000;

    BeaconListener(double sampleRate, ListenHints hints = {});
    ~BeaconListener();
    BeaconListener(const BeaconListener&) = delete;
    BeaconListener& operator=(const BeaconListener&) = delete;

    /// Feeds `count` mono samples (nominally -1 to 1; any finite or non-finite value is
    /// accepted and must not derail the decoder).
    void push(const float* samples, std::size_t count);

    /// Ends the stream: a line under way is finished and put out if it beats the squelch.
    void finish();

    /// The lines completed since the last call, oldest first.
    std::vector<HeardLine> takeLines();

    /// With ListenHints::explain, what became of each stretch decoded since the last call,
    /// oldest first (none without it).
    std::vector<StretchReport> takeReports();

    /// The tone being tracked (Hz) and the estimated speed (WPM); 0 while nothing is heard.
    double toneHz() const;
    double wpm() const;

    /// Every tone (Hz) set aside so far as another station's, for having sent a plain line
    /// clearly: what a second hearing of a recording gives as `ListenHints::otherTones`.
    std::vector<double> otherStationTones() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace kestavo::audio
