// Mixing to baseband, decimating and low-passing.
#include "audio/baseband/baseband_mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestavo::audio {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// The low-pass passes the keying's sidebands (a 40 WPM unit and its edges lie within about
// 50 Hz) and stops a carrier 100 Hz or more away.
constexpr double kLowPassHz = 70;
// The limiter: far above any real carrier (it would be over 55 dB above the noise in 1 Hz),
// it keeps a burst of clicks, or a level the noise estimate has not caught up with yet,
// from outweighing a whole line. It holds the low-passed samples: before the low-pass, a
// carrier 20 dB over the beacon and a few hundred Hz away was still in them, and clipping
// the two together put the beacon's keying into its word spaces.
constexpr double kLimit = 30;
// Samples are held to this before the low-pass (and so well within a float's range in its
// sums): it is far above the limit, so no burst is lessened by it.
constexpr double kSafeMagnitude = 1e20;
// Noise variances below this count as this (a float's range).
constexpr double kLeastNoise = 1e-30;

// Blackman-windowed sinc with unit gain at 0 Hz: sums over a unit or longer keep their
// signal and their noise variance.
const std::vector<float>& lowPassTaps() {
    static const std::vector<float> taps = [] {
        constexpr int n = BasebandMixer::kLowPassTaps;
        std::vector<float> t(n);
        double gain = 0;
        const double mid = (n - 1) / 2.0;
        const double fc = kLowPassHz / BasebandMixer::kRate;
        for (int k = 0; k < n; ++k) {
            const double x = k - mid;
            const double sinc =
                x == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * x) / (std::numbers::pi * x);
            const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * k / (n - 1)) +
                             0.08 * std::cos(4 * std::numbers::pi * k / (n - 1));
            t[k] = static_cast<float>(sinc * w);
            gain += t[k];
        }
        for (float& c : t)
            c = static_cast<float>(c / gain);
        return t;
    }();
    return taps;
}

// One decimated sample made safe for the low-pass: non-finite values become 0, and none
// is larger than kSafeMagnitude.
std::complex<float> finite(std::complex<double> y) {
    if (!std::isfinite(y.real()) || !std::isfinite(y.imag()))
        return 0;
    const double magnitude = std::abs(y);
    if (magnitude > kSafeMagnitude)
        y *= kSafeMagnitude / magnitude;
    return std::complex<float>(y);
}

// The limiter holds a low-passed sample.
std::complex<float> limited(std::complex<float> y) {
    const float magnitude = std::abs(y);
    if (magnitude > kLimit)
        y *= static_cast<float>(kLimit) / magnitude;
    return y;
}

// The factor that gives a decimated sample unit noise variance, from the noise variance of
// one input sample; 0 while no noise has been measured (digital silence at the start, or a
// resampler's first samples, must not be taken as a loud signal).
double scaleFor(double noise) {
    return noise > 0 ? 1.0 / std::sqrt(BasebandMixer::kDecimation * std::max(noise, kLeastNoise))
                     : 0.0;
}

} // namespace

BasebandMixer::BasebandMixer(const ToneTracker& tracker)
    : tracker_(tracker), history_(kLowPassTaps) {}

bool BasebandMixer::push(std::int64_t index, float x, std::complex<float>& out) {
    if (summed_ == 0) {
        const std::int64_t frame = ToneTracker::frameAt(index);
        tone_ = tracker_.smoothToneAt(frame);
        scale_ = scaleFor(tracker_.noiseAt(frame));
    }
    sum_ += static_cast<double>(x) * std::polar(1.0, -phase_);
    energy_ += static_cast<double>(x) * x;
    phase_ += kTwoPi * tone_ / ToneTracker::kRate;
    if (phase_ > kTwoPi)
        phase_ -= kTwoPi;
    if (++summed_ < kDecimation)
        return false;
    // The block's power that the tone does not explain: a tone of amplitude a gives sixteen
    // samples of power a^2 / 2 and a sum of magnitude 8a.
    const double toneShare = 2 * std::norm(sum_) / kDecimation;
    const double unexplained = energy_ - toneShare;
    const double beside = std::max(unexplained, 0.0) / kDecimation;
    // An impulse outweighs the tone in its block; a clean element's edge, whose keying
    // spreads a little power beside the tone, does not.
    const bool couldBeImpulse = unexplained > toneShare;
    out = limited(lowPass(blanker_.push(finite(sum_ * scale_), beside, couldBeImpulse)));
    sum_ = 0;
    energy_ = 0;
    summed_ = 0;
    return true;
}

void BasebandMixer::pushSilence() {
    lowPass(blanker_.push(0, -1, false));
}

std::complex<float> BasebandMixer::lowPass(std::complex<float> y) {
    const std::vector<float>& taps = lowPassTaps();
    history_[at_] = y;
    at_ = (at_ + 1) % kLowPassTaps;
    std::complex<float> out = 0;
    for (int k = 0; k < kLowPassTaps; ++k)
        out += taps[k] * history_[(at_ + k) % kLowPassTaps];
    return out;
}

bool remixBaseband(const SampleRing& ring, const ToneTracker& tracker, std::int64_t mixed,
                   long from, long to, std::vector<std::complex<float>>& out) {
    constexpr int d = BasebandMixer::kDecimation;
    // The low-pass and the blanker's hold need the samples of their length before `from` too.
    const std::int64_t first =
        std::int64_t(from - (BasebandMixer::kLowPassTaps - 1) - ImpulseBlanker::kHold) * d;
    const std::int64_t last = std::int64_t(to) * d;
    if (std::max<std::int64_t>(first, 0) < ring.oldest() || last > mixed)
        return false;
    BasebandMixer mixer(tracker);
    out.clear();
    out.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t i = first; i < last; i += d) {
        if (i < 0) { // before the stream: the low-pass starts from silence, as it did then
            mixer.pushSilence();
            continue;
        }
        std::complex<float> y;
        for (int k = 0; k < d; ++k)
            mixer.push(i + k, ring.at(i + k), y);
        if (i >= std::int64_t(from) * d)
            out.push_back(y);
    }
    return true;
}

} // namespace kestavo::audio
