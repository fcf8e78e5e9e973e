// Measuring the noise beside the tone.
#include "audio/tone/side_noise.h"

#include "audio/dsp/baseband_sums.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// Noise beside the tone: bins this far away (Hz), both sides.
constexpr double kSideNear = 100.0;
constexpr double kSideFar = 400.0;
// Noise close around the tone, from the bins' own floors: bins this far away (Hz), both
// sides. A bin beside the tone whose floor is less than kFilteredSide of theirs lies outside
// the receiver's passband or on its skirt (half: 3 dB, three times the floors' own jitter).
constexpr double kCloseNear = 50.0;
constexpr double kCloseFar = 150.0;
constexpr double kFilteredSide = 0.5;
// The noise beside the tone needs at least this many bins.
constexpr std::size_t kLeastSideBins = 8;

} // namespace

double noiseBesideTone(const std::vector<float>& power, const BinFloors& floors, int first,
                       int last, double binHz, double toneHz, double bandFloor, double least,
                       std::vector<float>& scratch) {
    // Where a receiver's filter leaves bins beside the tone near silence (a CW filter, or
    // its skirts), only the bins whose own floor is about that close around the tone count;
    // with none of them, the floors close around the tone, outside the keyed carrier's main
    // lobe, give the noise.
    double close = 0;
    if (floors.known()) {
        scratch.clear();
        for (int k = first; k <= last; ++k) {
            const double off = std::abs(k * binHz - toneHz);
            if (off >= kCloseNear && off <= kCloseFar)
                scratch.push_back(static_cast<float>(std::exp(floors.logFloor[k])));
        }
        if (!scratch.empty())
            close = medianOf(scratch);
    }
    scratch.clear();
    for (int k = first; k <= last; ++k) {
        const double off = std::abs(k * binHz - toneHz);
        if (off >= kSideNear && off <= kSideFar &&
            std::exp(floors.logFloor[k]) >= kFilteredSide * close)
            scratch.push_back(power[k]);
    }
    if (scratch.size() >= kLeastSideBins)
        return std::max(medianOf(scratch) / std::log(2.0), least);
    return close > 0 ? close : bandFloor;
}

} // namespace kestavo::audio
