// A keyed carrier that leaves its tone for an element or two and comes back: a transmitter
// whose frequency jumps while it is keyed, a receiver's synthesizer stepping and stepping
// back. The tracker's tone stays where it was (the carrier returns), but the frames the
// carrier spent elsewhere are mixed at the tone it hopped to, so that their elements are not
// lost behind the mixer's narrow low-pass.
#pragma once

#include "audio/tone/frame_history.h"

#include <cstdint>

namespace kestavo::audio {

class ToneHops {
public:
    /// Keeps the latest `frames` frames.
    explicit ToneHops(int frames) : hops_(frames) {}

    /// The next frame: the tone followed showed no key-down and a carrier as strong as its
    /// elements stood at `hz` away from it; 0 when it did not.
    void record(double hz);

    /// The tone (Hz) the carrier had hopped to at `frame`, smoothed over `reach` frames
    /// either side within `stepApart`; 0 where it had not.
    double at(std::int64_t frame, int reach, double stepApart) const;

private:
    FrameHistory hops_;
    double lastHz_ = 0; // the latest frame's hopped tone
    int run_ = 0;       // frames in a row hopped, and the sum of their tones
    double runSum_ = 0;
};

} // namespace kestavo::audio
