// Following the noise beside the tone from one spectrum frame to the next: smoothly through
// the noise's own fluctuation, at once through a rise no fluctuation makes, and without the
// frames that only a static crash lifts.
#pragma once

#include <cstddef>
#include <vector>

namespace kestavo::audio {

class NoiseFollower {
public:
    NoiseFollower();

    /// Takes one frame's measure of the noise (any unit, the same each frame). `silent`: the
    /// frame held digital silence, which says nothing of the noise. `restart`: the measures
    /// before this one were taken another way and are forgotten. `keyed`: the frame held the
    /// tone followed keyed down all through.
    void follow(double measure, bool silent, bool restart, bool keyed = false);

    /// The noise as followed so far (0 before any measure).
    double noise() const { return noise_; }

private:
    /// Rings of the latest measures: those that count, and all of them for what is usual.
    struct Ring {
        std::vector<float> values;
        std::size_t at = 0;
        std::size_t count = 0;

        explicit Ring(std::size_t size) : values(size, 0.0f) {}
        void push(double v, bool fill);
        void clear() { at = count = 0; }
        /// The q-quantile of what it holds, as quantileInPlace takes it, using `scratch`.
        double quantile(double q, std::vector<float>& scratch) const;
    };
    double noise_ = 0;
    Ring counted_;
    Ring usual_;
    Ring keyedDown_; // the latest measures of frames keyed down all through
    Ring keyedUp_;   // and of the others
    std::vector<float> scratch_;
    int impulseRun_ = 0; // frames in a row lifted as an impulse lifts them
};

} // namespace kestavo::audio
