// The live waterfall's spectrum row.
#include "audio/live/waterfall_row.h"

#include "audio/dsp/hann_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestavo::audio {

namespace {

// A bin with no power at all shows as this (dB).
constexpr float kFloorDb = -120.0f;
constexpr double kLeastPower = 1e-12;

} // namespace

std::vector<float> waterfallRow(const float* samples, std::size_t count, double sampleRate) {
    std::vector<float> row(kWaterfallBins, kFloorDb);
    if (count == 0 || !(sampleRate > 0))
        return row;
    // Goertzel at each bin's centre over a Hann window: cheap for a hundred-odd bins.
    const double step = (kWaterfallHighHz - kWaterfallLowHz) / (kWaterfallBins - 1);
    const std::vector<float> hann = hannWindow(static_cast<int>(count));
    double windowSum = 0;
    std::vector<float> windowed(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float x = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        windowed[i] = hann[i] * x;
        windowSum += hann[i];
    }
    for (int b = 0; b < kWaterfallBins; ++b) {
        const double hz = kWaterfallLowHz + b * step;
        const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / sampleRate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double s0 = windowed[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (windowSum * windowSum);
        row[b] = float(10 * std::log10(std::max(power, kLeastPower)));
    }
    return row;
}

} // namespace kestavo::audio
