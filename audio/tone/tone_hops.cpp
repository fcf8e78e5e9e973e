// Following a carrier's brief hops away from its tone.
#include "audio/tone/tone_hops.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// A hop lies more than this far from the tone (Hz, two and a half bins: a keyed carrier's own
// peak stays within a bin of it).
constexpr double kLeastHz = 40;
// The levels beside the tone's peak are measured this many bins either side (beyond the
// hops' reach, so that a carrier wobbling about the tone still finds its bins), over the
// latest kKeyedSeconds of its key-down frames; hops are looked for once that many are seen.
constexpr int kSpan = ToneHops::kMostBins + 3;
constexpr double kKeyedSeconds = 2;
// A hop's bins, while the tone is keyed, stand under this share of the hop's own level
// (13 dB), or near the noise: another station keying in the beacon's gaps stands there at
// about its duty share of its level. Levels count up to kLevelCap (30 dB) at most.
constexpr double kQuietShare = 0.05;
constexpr double kQuietLevel = 2;
constexpr double kLevelCap = 1e3;
// A hop holds once this many frames in a row (48 ms, with a 64 ms window: within one dot at
// 25 WPM) show the carrier at one tone: a lone frame's peak may be the noise's own (over
// 25 bins, a frame's strongest passes the tracker's key-down level about once in a hundred
// frames), three at one tone in a row hardly ever.
constexpr int kLeastRunFrames = 3;
// A frame whose peak lies this close (Hz, a bin and a half) to the frame's before it goes on
// with its hop (a carrier may glide while it is away, tens of hertz over a dash).
constexpr double kSameHopHz = 23;

} // namespace

ToneHops::ToneHops(int frames, double binHz, double frameSeconds)
    : hops_(frames), binHz_(binHz), keyedShare_(frameSeconds / kKeyedSeconds),
      keyedWith_(2 * kSpan + 1, 0) {}

void ToneHops::followKeyed(double peakHz, int first, int last,
                           const std::function<double(int)>& level) {
    ++keyedFrames_;
    const double a = std::max(1.0 / keyedFrames_, keyedShare_);
    const int centre = static_cast<int>(std::lround(peakHz / binHz_));
    for (int d = -kSpan; d <= kSpan; ++d) {
        const int k = centre + d;
        double& v = keyedWith_[kSpan + d];
        if (k >= first && k <= last)
            v += a * (std::min(level(k), kLevelCap) - v);
    }
}

bool ToneHops::isHop(double hz, double level, double toneHz) const {
    if (std::abs(hz - toneHz) <= kLeastHz || keyedFrames_ * keyedShare_ < 1)
        return false;
    const int d = kSpan + static_cast<int>(std::lround(hz / binHz_) - std::lround(toneHz / binHz_));
    double keyedWith = 0;
    for (int e = std::max(0, d - 1); e <= std::min(2 * kSpan, d + 1); ++e)
        keyedWith = std::max(keyedWith, keyedWith_[e]);
    return keyedWith < std::max(kQuietLevel, kQuietShare * std::min(level, kLevelCap));
}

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
