// Following a carrier's brief hops away from its tone.
#include "audio/tone/tone_hops.h"

#include <cmath>

namespace kestavo::audio {

namespace {

// A hop holds once this many frames in a row (48 ms, with a 64 ms window: within one dot at
// 25 WPM) show the carrier at one tone: a lone frame's peak may be the noise's own (over
// 25 bins, a frame's strongest passes the tracker's key-down level about once in a hundred
// frames), three at one tone in a row hardly ever.
constexpr int kLeastRunFrames = 3;
// A frame whose peak lies this close (Hz, a bin and a half) to the frame's before it goes on
// with its hop (a carrier may glide while it is away, tens of hertz over a dash).
constexpr double kSameHopHz = 23;

} // namespace

void ToneHops::record(double hz) {
    if (hz > 0 && run_ > 0 && std::abs(hz - lastHz_) < kSameHopHz) {
        ++run_;
        runSum_ += hz;
    } else {
        run_ = hz > 0 ? 1 : 0;
        runSum_ = hz;
    }
    lastHz_ = hz;
    hops_.record(run_ >= kLeastRunFrames ? hz : 0);
    // The run's first frames hold as soon as it is long enough.
    if (run_ == kLeastRunFrames)
        hops_.backfill(kLeastRunFrames, runSum_ / run_);
}

double ToneHops::at(std::int64_t frame, int reach, double stepApart) const {
    if (hops_.at(frame, 0) <= 0)
        return 0;
    return hops_.smoothAt(frame, reach, stepApart, 0);
}

} // namespace kestavo::audio
