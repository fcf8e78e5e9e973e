// A keyed carrier that leaves its tone for an element or two and comes back: a transmitter
// whose frequency jumps while it is keyed, a receiver's synthesizer stepping and stepping
// back. The tracker's tone stays where it was (the carrier returns), but the frames the
// carrier spent elsewhere are mixed at the tone it hopped to, so that their elements are not
// lost behind the mixer's narrow low-pass. Works on the tracker's spectrum frames (bins of
// `binHz`) and remembers what it found for the latest frames.
#pragma once

#include "audio/tone/frame_history.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kestavo::audio {

class ToneHops {
public:
    /// Hops are looked for this many bins either side of the tone (200 Hz).
    static constexpr int kMostBins = 13;

    /// Keeps the latest `frames` frames; each frame advances by `frameSeconds`.
    ToneHops(int frames, double binHz, double frameSeconds);

    /// The tone followed is key-down in this frame, its peak at `peakHz`; `level(k)` gives
    /// bin k's power over its noise (bins [first, last]). The bins beside the peak are
    /// measured: a hop's stay quiet while the tone is keyed, another station's do not.
    void followKeyed(double peakHz, int first, int last, const std::function<double(int)>& level);

    /// Whether this frame's strongest peak near the tone, at `hz` and `level` over the noise,
    /// lies far enough from the tone (`toneHz`) and where nothing keys with the tone, to be
    /// the same carrier hopped. (Its strength the caller judges.)
    bool isHop(double hz, double level, double toneHz) const;

    /// The next frame: the carrier stood at `hz` (a hop), or 0.
    void record(double hz);

    /// The tone (Hz) the carrier had hopped to at `frame`, smoothed over `reach` frames
    /// either side within `stepApart`; 0 where it had not.
    double at(std::int64_t frame, int reach, double stepApart) const;

private:
    FrameHistory hops_;
    double binHz_;
    double keyedShare_;             // weight of a key-down frame in keyedWith_, at the least
    std::vector<double> keyedWith_; // levels beside the tone's peak in its key-down frames
    std::int64_t keyedFrames_ = 0;  // key-down frames measured so far
    double lastHz_ = 0;             // the latest frame's hopped tone
    int run_ = 0;                   // frames in a row hopped, and the sum of their tones
    double runSum_ = 0;
};

} // namespace kestavo::audio
