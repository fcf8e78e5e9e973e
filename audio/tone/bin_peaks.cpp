// Peaks and plateaus among one frame's FFT bins.
#include "audio/tone/bin_peaks.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// The peak is looked for this many bins either side.
constexpr int kPeakReachBins = 3;
// Widest half-plateau of nearly equal scores taken as one tone (bins), and the share of the
// best score that counts as nearly equal.
constexpr int kPlateauBins = 8;
constexpr double kPlateauShare = 0.9;
// Added to powers before their log (a power of 0 is plain digital silence).
constexpr double kTinyPower = 1e-30;

} // namespace

double strongestPeakBeside(const std::vector<float>& power, int first, int last, double binHz,
                           double hz, int leastBins, int mostBins, double& peakPower) {
    const int centre = static_cast<int>(std::lround(hz / binHz));
    int best = -1;
    for (int k = std::max(first + 1, centre - mostBins); k <= std::min(last - 1, centre + mostBins);
         ++k)
        if (std::abs(k - centre) > leastBins && (best < 0 || power[k] > power[best]))
            best = k;
    if (best < 0) {
        peakPower = 0;
        return hz;
    }
    peakPower = power[best];
    const double l = std::log(power[best - 1] + kTinyPower);
    const double c = std::log(power[best] + kTinyPower);
    const double r = std::log(power[best + 1] + kTinyPower);
    const double den = l - 2 * c + r;
    double offset = den < 0 ? 0.5 * (l - r) / den : 0;
    offset = std::clamp(offset, -0.5, 0.5);
    return (best + offset) * binHz;
}

double strongestPeakNear(const std::vector<float>& power, int first, int last, double binHz,
                         double hz, double& peakPower) {
    return strongestPeakBeside(power, first, last, binHz, hz, -1, kPeakReachBins, peakPower);
}

double scorePlateauCentre(const std::vector<double>& score, int first, int last, int best,
                          double binHz) {
    const double top = score[best];
    int lo = best;
    int hi = best;
    while (lo > first && best - lo < kPlateauBins && score[lo - 1] >= kPlateauShare * top)
        --lo;
    while (hi < last && hi - best < kPlateauBins && score[hi + 1] >= kPlateauShare * top)
        ++hi;
    return 0.5 * (lo + hi) * binHz;
}

} // namespace kestavo::audio
