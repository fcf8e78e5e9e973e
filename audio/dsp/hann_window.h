// The Hann window the spectra of the audio stages share.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestavo::audio {

/// `size` Hann weights, sampled at the middle of each sample's interval (symmetric, never
/// quite 0 at the ends).
inline std::vector<float> hannWindow(int size) {
    std::vector<float> w(static_cast<std::size_t>(std::max(size, 0)));
    for (int i = 0; i < size; ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / size));
    return w;
}

} // namespace kestavo::audio
