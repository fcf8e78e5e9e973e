// What the tone tracker found for each spectrum frame (the tone, the noise), kept for the
// latest frames in a ring: the mixer reads it seconds behind the spectrum, and a tone found
// later is written back over the frames it held for.
#pragma once

#include <cstdint>
#include <vector>

namespace kestavo::audio {

class FrameHistory {
public:
    /// Keeps the latest `size` frames.
    explicit FrameHistory(int size) : values_(static_cast<std::size_t>(size)) {}

    /// Records the value of the next frame (frames come in order, from 0).
    void record(double value);

    /// Writes `value` over the latest `count` frames recorded (as many as are kept).
    void backfill(std::int64_t count, double value);

    /// Frames recorded so far.
    std::int64_t frames() const { return frames_; }

    /// The value of `frame`, held to the frames kept; `none` before any was recorded.
    double at(std::int64_t frame, double none) const;

    /// The mean of the values within `reach` frames either side of `frame` that lie within
    /// `stepApart` of its own (a step in the values is kept sharp); `none` as for at().
    double smoothAt(std::int64_t frame, int reach, double stepApart, double none) const;

    /// The lowest and highest values of the latest `count` frames (and of `current`).
    void span(std::int64_t count, double current, double& low, double& high) const;

private:
    std::vector<float> values_;
    std::int64_t frames_ = 0;

    std::int64_t size() const { return static_cast<std::int64_t>(values_.size()); }
    std::int64_t oldest() const { return frames_ > size() ? frames_ - size() : 0; }
    float& slot(std::int64_t frame) { return values_[static_cast<std::size_t>(frame % size())]; }
    float slot(std::int64_t frame) const {
        return values_[static_cast<std::size_t>(frame % size())];
    }
};

} // namespace kestavo::audio
