// Listening live with the last minute kept: when the listener sets a station's tone aside
// for having sent a plain line, the kept minute is heard again, by a second listener with
// that tone set aside from its start. The beacon lines sent while the stronger station held
// the listener, lost on the first hearing, then come out late, each with its own time; lines
// already put out are not put out again. The second listener catches up with the stream a
// few times faster than real time, beside the first, and then takes its place, so that no
// block waits for a whole minute to be heard again.
#pragma once

#include "audio/baseband/resampler.h"
#include "audio/baseband/sample_ring.h"
#include "audio/listener.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestavo::audio {

class LiveHearing {
public:
    /// `hints.live` is set whatever it says.
    LiveHearing(double sampleRate, ListenHints hints);

    /// Feeds `count` mono samples, as BeaconListener::push.
    void push(const float* samples, std::size_t count);
    /// Ends the stream: a hearing again under way catches up at once, and a line under way
    /// is finished and put out if it beats the squelch.
    void finish();
    /// The lines completed since the last call; a line heard again comes after lines that
    /// were sent later but heard first.
    std::vector<HeardLine> takeLines();

    /// The tone followed (Hz) and the speed (WPM), as BeaconListener gives them.
    double toneHz() const { return listener_->toneHz(); }
    double wpm() const { return listener_->wpm(); }

    /// How much of the stream is kept to be heard again (s), at the listener's own rate
    /// (a stream at a higher rate is resampled to it once, before it is kept and heard).
    static constexpr double kKeptSeconds = 60;

private:
    struct PutOut {
        double startSeconds;
        double endSeconds;
        bool beacon; // a beacon line, or a frame's body
    };

    double rate_; // of the stream as kept and heard
    ListenHints hints_;
    Resampler resampler_;
    SampleRing kept_;
    std::unique_ptr<BeaconListener> listener_;
    double startSeconds_ = 0; // where in the stream listener_'s first sample lies
    // The listener hearing the kept stream again, where its first sample lies, and the
    // number of the next kept sample it hears.
    std::unique_ptr<BeaconListener> again_;
    double againStartSeconds_ = 0;
    std::int64_t againNext_ = 0;
    std::vector<double> aside_;  // the tones set aside so far (Hz)
    std::vector<PutOut> putOut_; // the lines put out within the kept stream
    std::vector<HeardLine> lines_;

    // Keeps and hears `count` samples at rate_.
    void hear(const float* samples, std::size_t count);
    // Moves a listener's new lines (its first sample at `startSeconds` in the stream) to
    // lines_, leaving out any that overlaps a line of its kind put out before.
    void collect(BeaconListener& listener, double startSeconds);
    // True when `hz` is near a tone set aside before.
    bool knownAside(double hz) const;
    // Adds the tones `listener` set aside to aside_; true when one was new.
    bool rememberAside(const BeaconListener& listener);
    // Starts hearing the kept stream again with every tone set aside so far set aside.
    void startAgain();
    // Hears up to `count` more kept samples again; once caught up with the stream, the
    // second listener takes the first's place.
    void catchUp(std::int64_t count);
};

} // namespace kestavo::audio
