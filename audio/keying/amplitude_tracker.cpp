// Following the carrier's amplitude through a stretch.
#include "audio/keying/amplitude_tracker.h"

#include "audio/dsp/baseband_sums.h"
#include "audio/keying/element_spans.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestavo::audio {

namespace {

// A one-unit energy is taken as the best-aligned unit within this many hops either side, so
// that a unit straddling an element's edge does not count as a weaker key-down.
constexpr int kAlignHops = 2;
// Hops per unit of the blind energies.
constexpr int kHopsPerUnit = 4;
// The blind level reaches at least this many hops either side...
constexpr int kLeastReachHops = 4;
// ...and is this quantile of the energies there: the key-down part of keying near 45 % duty.
constexpr double kKeyDownQuantile = 0.8;
// Every eighth sample is enough for a stretch's median strength.
constexpr int kStrengthStride = 8;
// The blind amplitude is taken to be no more than this share (-15 dB) under the line's
// median strength: a level at the noise let a strong plain-text line gain a dot in a word
// space or before its first character. Chosen on the zoo's tuning seeds over -10 dB, which
// lost more lines in spin nulls.
constexpr double kDeepestFade = 0.03;
// Between two heard elements whose middles are at most this many units apart (a word
// space), the carrier is taken to keep its level.
constexpr double kBridgeUnits = 11;
// Measured elements are weighed with a Gaussian of the spread, cut at this many spreads.
constexpr double kMarkReachSpreads = 3;
// The spread of the elements' powers is taken between these quantiles, over no fewer
// elements than this (with fewer, one crash or the line's first element half heard would
// decide it).
constexpr double kSpreadQuantile = 0.2;
constexpr std::size_t kLeastElementsForSpread = 16;

} // namespace

std::vector<float> blindAmplitude(const std::vector<std::complex<double>>& prefix, double unit,
                                  double reach) {
    const int m = static_cast<int>(prefix.size()) - 1;
    const int len = std::max(1, static_cast<int>(std::lround(unit)));
    const int hop = std::max(1, len / kHopsPerUnit);
    std::vector<double> raw;
    for (int s = 0; s + len <= m; s += hop)
        raw.push_back(std::norm(prefix[s + len] - prefix[s]) / len);
    std::vector<float> amp(m, 0);
    if (raw.empty())
        return amp;
    const int n = static_cast<int>(raw.size());
    std::vector<double> energy(n);
    for (int b = 0; b < n; ++b) {
        double top = raw[b];
        for (int d = -kAlignHops; d <= kAlignHops; ++d)
            if (b + d >= 0 && b + d < n)
                top = std::max(top, raw[b + d]);
        energy[b] = top;
    }
    const int half = std::max(kLeastReachHops, static_cast<int>(reach / hop));
    std::vector<double> level(n);
    std::vector<double> win;
    for (int b = 0; b < n; ++b) {
        win.assign(energy.begin() + std::max(0, b - half),
                   energy.begin() + std::min(n, b + half + 1));
        const double top = percentile(win, kKeyDownQuantile);
        level[b] = std::max(top - 1, 1.0) / len; // at least 0 dB per unit
    }
    for (int s = 0; s < m; ++s) {
        const int b = std::min(n - 1, std::max(0, s - len / 2) / hop);
        amp[s] = static_cast<float>(std::sqrt(level[b]));
    }
    return amp;
}

double lineStrength(const std::vector<float>& amp, double unit) {
    std::vector<double> v;
    for (std::size_t s = 0; s < amp.size(); s += kStrengthStride)
        v.push_back(double(amp[s]) * amp[s] * unit);
    return std::max(percentile(v, 0.5), 1.0);
}

void limitFadeDepth(std::vector<float>& amp, double strength, double unit) {
    const float least = static_cast<float>(std::sqrt(strength * kDeepestFade / unit));
    for (float& v : amp)
        v = std::max(v, least);
}

std::vector<float> measuredAmplitude(const std::vector<std::complex<double>>& prefix,
                                     const CharacterModel& model,
                                     const std::vector<CharEvent>& chars,
                                     const std::vector<float>& blind, double spread) {
    const int m = static_cast<int>(prefix.size()) - 1;
    struct Mark {
        double centre;
        double power; // per-sample carrier power
        double weight;
    };
    std::vector<Mark> marks;
    forEachElement(model, chars, m, [&](int a, int b) {
        const int len = b - a;
        const double p = (std::norm(prefix[b] - prefix[a]) - len) / (double(len) * len);
        marks.push_back({0.5 * (a + b), std::max(p, 0.0), double(len)});
    });
    std::vector<float> amp(blind);
    if (marks.empty())
        return amp;
    // Weighted mean power of the marks within about `width` of sample s; `lo` walks along
    // the marks with s.
    const auto near = [&marks](int s, double width, std::size_t& lo, double& weights) {
        const double reach = kMarkReachSpreads * width;
        while (lo < marks.size() && marks[lo].centre < s - reach)
            ++lo;
        double sum = 0;
        weights = 0;
        for (std::size_t k = lo; k < marks.size() && marks[k].centre <= s + reach; ++k) {
            const double d = (marks[k].centre - s) / width;
            const double w = marks[k].weight * std::exp(-0.5 * d * d);
            sum += w * marks[k].power;
            weights += w;
        }
        return weights > 0 ? sum / weights : 0.0;
    };
    const double unit = model.timing.unit;
    std::size_t lo = 0;
    std::size_t right = 0; // the first mark at or after s
    for (int s = 0; s < m; ++s) {
        double weights = 0;
        const double power = near(s, spread, lo, weights);
        while (right < marks.size() && marks[right].centre < s)
            ++right;
        // Far from any heard element the blind level stands; near them the measured one.
        // Between two elements close enough to be in one line (a word space apart, say) the
        // carrier keeps its level: there the weaker of the two stands in for the blind level,
        // which would fall to the noise and let a dot be heard in the silence.
        double fallback = double(blind[s]) * blind[s];
        if (right > 0 && right < marks.size() &&
            marks[right].centre - marks[right - 1].centre <= kBridgeUnits * unit)
            fallback = std::min(marks[right - 1].power, marks[right].power);
        const double trust = weights / (weights + unit);
        const double p = trust * power + (1 - trust) * fallback;
        amp[s] = static_cast<float>(std::sqrt(std::max(p, 1.0 / unit)));
    }
    return amp;
}

double elementPowerSpread(const std::vector<std::complex<double>>& prefix,
                          const CharacterModel& model, const std::vector<CharEvent>& chars) {
    std::vector<double> powers;
    forEachElement(model, chars, static_cast<int>(prefix.size()) - 1, [&](int a, int b) {
        powers.push_back(std::norm(prefix[b] - prefix[a]) / (double(b - a) * (b - a)));
    });
    if (powers.size() < kLeastElementsForSpread)
        return 1;
    const auto quantile = [&powers](double q) {
        auto at = powers.begin() + static_cast<std::ptrdiff_t>(q * double(powers.size() - 1));
        std::nth_element(powers.begin(), at, powers.end());
        return *at;
    };
    const double low = quantile(kSpreadQuantile);
    const double high = quantile(1 - kSpreadQuantile);
    return low > 0 ? high / low : std::numeric_limits<double>::infinity();
}

} // namespace kestavo::audio
