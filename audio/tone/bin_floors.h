// Each spectrum bin's own noise floor, learnt from its quietest frames: where a receiver's
// filter shapes the noise (a CW filter leaves most of the band near silence), the band's
// median says nothing of the noise a bin holds, and a steady carrier's bin is its own floor.
#pragma once

#include <vector>

namespace kestavo::audio {

struct BinFloors {
    /// Frames that set the floors before they are known (half a second at the tracker's
    /// frame rate).
    static constexpr int kFirstFrames = 32;

    /// Each bin's floor as the log of a noise mean (log power); bins outside the band
    /// followed stay at the lowest floor.
    std::vector<double> logFloor;

    explicit BinFloors(int bins);

    /// Follows one frame's bin powers over [first, last]; `least` is the smallest power
    /// taken as it is, `silent` marks a frame of digital silence.
    void follow(const std::vector<float>& power, int first, int last, double least, bool silent);

    /// True once the first frames have set the floors.
    bool known() const { return frames_ >= kFirstFrames; }

private:
    std::vector<int> run_;          // frames in a row each bin was above its floor
    int frames_ = 0;                // frames that set the floors so far
    std::vector<double> firstLogs_; // their log powers, until the floors start
};

} // namespace kestavo::audio
