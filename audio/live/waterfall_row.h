// One row of the live waterfall: the power spectrum of the latest audio across the band in
// which the tone is searched, in dB.
#pragma once

#include "audio/tone/search_band.h"

#include <cstddef>
#include <vector>

namespace kestavo::audio {

/// The waterfall's band and resolution.
inline constexpr double kWaterfallLowHz = kLowestToneHz;
inline constexpr double kWaterfallHighHz = kHighestToneHz;
inline constexpr int kWaterfallBins = 165;

/// Power spectrum of `samples` (mono, `sampleRate`) in the waterfall's bins, in dB.
std::vector<float> waterfallRow(const float* samples, std::size_t count, double sampleRate);

} // namespace kestavo::audio
