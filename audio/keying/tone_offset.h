// The tone's last few hertz: the tracker knows the tone to within a few hertz only (its
// spectra are 64 ms long and its tone is smoothed over half a second), and a receiver's or
// a satellite's oscillator may wobble faster than it follows. The decoder sums each dot
// coherently, and a dot of 80 ms loses its whole sum to an offset of 12 Hz. This stage
// measures the offset that remains along a stretch, wherever the carrier stands clearly out
// of the noise, and turns the stretch back onto 0 Hz.
#pragma once

#include <complex>
#include <vector>

namespace kestavo::audio {

/// The tone's remaining offset (Hz) at each sample of a stretch of baseband `y` (`rate`
/// samples a second, noise of unit variance per sample); empty where the carrier stands out
/// nowhere, so that no offset can be told from the noise.
std::vector<float> toneOffsets(const std::vector<std::complex<float>>& y, double rate);

/// `y` turned by `offsets` (toneOffsets): the carrier at 0 Hz all along. An empty `offsets`
/// leaves `y` as it is.
std::vector<std::complex<float>> removeOffsets(const std::vector<std::complex<float>>& y,
                                               const std::vector<float>& offsets, double rate);

} // namespace kestavo::audio
