// Following a sender whose speed moves within a stretch: a hand's speed swings by a fifth
// either way within a line, where a keyer's holds. The local unit is measured from the
// stretch's hard decisions along it, and the baseband is warped in time so that the unit is
// the same all through; the later stages then hear it with one unit, as they hear a keyer.
#pragma once

#include "audio/keying/timing_estimate.h"

#include <complex>
#include <vector>

namespace kestavo::audio {

/// Where each sample of a warped stretch lies in the stretch as it was; empty when the
/// speed held and the stretch is heard as it is.
struct SpeedWarp {
    std::vector<int> source;

    bool warped() const { return !source.empty(); }
    /// The sample of the stretch as it was for warped sample `i` (clamped to the ends).
    long sourceOf(long i) const;
};

/// The warp that gives `runs` (hard decisions over a stretch of `samples` samples, fitted to
/// `t`) one unit all through; empty when their local units stay within a few percent of each
/// other or are too few to tell.
SpeedWarp speedWarp(const KeyRuns& runs, const Timing& t, int samples);

/// The stretch `y` warped: warped sample i is `y[warp.source[i]]` (samples dropped or taken
/// twice, so that the noise keeps its variance).
std::vector<std::complex<float>> applyWarp(const std::vector<std::complex<float>>& y,
                                           const SpeedWarp& warp);

} // namespace kestavo::audio
