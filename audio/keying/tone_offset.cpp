#include "audio/keying/tone_offset.h"

#include "audio/dsp/hann_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestavo::audio {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// One measurement's length (s): a few elements even at 8 WPM, and its spectrum's peak about
// 4 Hz wide, fine enough to place to a hertz; and the step between measurements (s).
constexpr double kWindowSeconds = 0.5;
constexpr double kHopSeconds = 0.125;
// Offsets searched (Hz either side): the tracker's tone stays this close to a keyed carrier
// even through a wobble, and a carrier further out would be another station's.
constexpr double kReachHz = 35;
// Spacing of the offsets tried (Hz); the peak is placed between them.
constexpr double kStepHz = 0.5;
// A measurement counts where the peak's power stands this many times over the noise's in
// one offset (about 15 dB): noise alone, over the ~140 offsets tried, reaches it once in
// about 10^11 measurements.
constexpr double kConfidentOver = 30;

// The peak offset (Hz) of the window starting at `from`, or NaN when it does not stand out.
double windowOffset(const std::vector<std::complex<float>>& y, long from,
                    const std::vector<float>& hann, double noisePower,
                    const std::vector<std::vector<std::complex<float>>>& turns) {
    const std::size_t n = hann.size();
    std::vector<double> power(turns.size());
    for (std::size_t k = 0; k < turns.size(); ++k) {
        std::complex<float> sum = 0;
        const std::vector<std::complex<float>>& turn = turns[k];
        for (std::size_t i = 0; i < n; ++i)
            sum += y[from + i] * turn[i];
        power[k] = std::norm(sum);
    }
    const auto peak = std::max_element(power.begin(), power.end());
    if (*peak < kConfidentOver * noisePower)
        return std::nan("");
    const std::size_t k = static_cast<std::size_t>(peak - power.begin());
    double shift = 0;
    if (k > 0 && k + 1 < power.size()) {
        const double a = power[k - 1], b = power[k], c = power[k + 1];
        const double bend = a - 2 * b + c;
        if (bend < 0)
            shift = std::clamp(0.5 * (a - c) / bend, -0.5, 0.5);
    }
    return -kReachHz + (static_cast<double>(k) + shift) * kStepHz;
}

} // namespace

std::vector<float> toneOffsets(const std::vector<std::complex<float>>& y, double rate) {
    const long window = std::lround(kWindowSeconds * rate);
    const long hop = std::max(1L, std::lround(kHopSeconds * rate));
    const long m = static_cast<long>(y.size());
    if (window < 2 || m < window)
        return {};
    const std::vector<float> hann = hannWindow(static_cast<int>(window));
    double noisePower = 0; // of a windowed sum of unit-variance noise
    for (float w : hann)
        noisePower += static_cast<double>(w) * w;
    const int offsets = static_cast<int>(std::lround(2 * kReachHz / kStepHz)) + 1;
    std::vector<std::vector<std::complex<float>>> turns(offsets);
    for (int k = 0; k < offsets; ++k) {
        const double hz = -kReachHz + k * kStepHz;
        turns[k].resize(static_cast<std::size_t>(window));
        for (long i = 0; i < window; ++i)
            turns[k][i] = hann[i] * std::polar(1.0f, static_cast<float>(-kTwoPi * hz * i / rate));
    }
    // The measurements that stand out, at their windows' centres.
    std::vector<double> at, hz;
    for (long from = 0; from + window <= m; from += hop) {
        const double f = windowOffset(y, from, hann, noisePower, turns);
        if (!std::isnan(f)) {
            at.push_back(from + (window - 1) / 2.0);
            hz.push_back(f);
        }
    }
    if (hz.empty())
        return {};
    // A single stray measurement (a crash, another station's element) is outvoted by its
    // neighbours.
    std::vector<double> steady = hz;
    for (std::size_t i = 1; i + 1 < hz.size(); ++i) {
        double three[3] = {hz[i - 1], hz[i], hz[i + 1]};
        std::sort(three, three + 3);
        steady[i] = three[1];
    }
    // Between measurements the offset moves in a straight line; before the first and after
    // the last it holds.
    std::vector<float> out(static_cast<std::size_t>(m));
    std::size_t j = 0;
    for (long s = 0; s < m; ++s) {
        while (j + 1 < at.size() && at[j + 1] <= s)
            ++j;
        double f = steady[j];
        if (s > at[j] && j + 1 < at.size()) {
            const double share = (s - at[j]) / (at[j + 1] - at[j]);
            f = steady[j] + share * (steady[j + 1] - steady[j]);
        }
        out[s] = static_cast<float>(f);
    }
    return out;
}

std::vector<std::complex<float>> removeOffsets(const std::vector<std::complex<float>>& y,
                                               const std::vector<float>& offsets, double rate) {
    if (offsets.size() != y.size())
        return y;
    std::vector<std::complex<float>> out(y.size());
    double phase = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        out[i] = y[i] * std::polar(1.0f, static_cast<float>(-phase));
        phase = std::fmod(phase + kTwoPi * offsets[i] / rate, kTwoPi);
    }
    return out;
}

} // namespace kestavo::audio
