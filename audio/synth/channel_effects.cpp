// The channel effects of a reception applied to whole test signals: fading, spin nulls,
// Doppler, coloured noise, static crashes, AGC, mains hum and the sound card's stage.
#include "audio/synth/channel_effects.h"

#include "audio/synth/receiver_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestavo::audio::synth {

namespace {

// Works on a test signal in two ways: some functions give a gain or a frequency offset at time t
// for the caller to apply, others change a whole sample buffer in place. Filter and AGC state
// lives within one call, so a signal cut into chunks would not give the same result. FadingProcess
// makes its random draws at construction and is afterwards a pure function of time. The other
// effects draw from the caller's generator as they run, so the number and order of draws decide
// what a seed produces.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Sinusoids summed for fading: enough for a nearly Gaussian gain, few enough to be cheap.
constexpr int kFadingPaths = 24;

// Rise and fall of a static crash: a sharp but not instantaneous front (raised cosine).
constexpr double kCrashEdgeSeconds = 0.0005;

// The AGC's envelope counts as silence below this (no gain is applied to nothing).
constexpr double kAgcSilence = 1e-9;

} // namespace

FadingProcess::FadingProcess(double spreadHz, FadingSpectrum spectrum, double ricianK,
                             std::mt19937_64& rng) {
    std::uniform_real_distribution<double> angle(0.0, kTwoPi);
    std::normal_distribution<double> gaussian(0.0, spreadHz / 2);
    paths_.resize(kFadingPaths);
    for (Path& p : paths_) {
        // A uniform angle keeps each Clarke path within ±spreadHz and crowds the paths towards
        // both ends; the other spectrum is Gaussian, with spreadHz as two standard deviations.
        p.freq =
            spectrum == FadingSpectrum::Clarke ? spreadHz * std::cos(angle(rng)) : gaussian(rng);
        p.phase = angle(rng);
    }
    // The two powers add up to 1, so the mean level does not depend on K: K = 3 gives a steady
    // amplitude of 0.866 and a scattered one of 0.5.
    if (ricianK > 0) {
        scatter_ = std::sqrt(1 / (ricianK + 1));
        steady_ = std::sqrt(ricianK / (ricianK + 1));
    }
}

std::complex<double> FadingProcess::at(double t) const {
    std::complex<double> g = 0;
    for (const Path& p : paths_)
        g += std::polar(1.0, kTwoPi * p.freq * t + p.phase);
    // Unit phasors with random phases add in power, so the division brings the mean power back to
    // 1.
    g /= std::sqrt(static_cast<double>(paths_.size()));
    if (steady_ == 0)
        return g;
    return steady_ + scatter_ * g;
}

double spinGain(const SpinNulls& nulls, double t) {
    if (nulls.periodSeconds <= 0)
        return 1;
    const double depth = std::pow(10.0, -nulls.depthDb / 20);
    // The null sits in the middle of each period: with a period of 10 s, t = 5 gives u = 0 and the
    // full depth, 0.1 for 20 dB.
    const double u = std::fmod(t, nulls.periodSeconds) - nulls.periodSeconds / 2;
    const double w = nulls.widthSeconds;
    return 1 - (1 - depth) * std::exp(-0.5 * u * u / (w * w));
}

double dopplerOffset(const DopplerCurve& curve, double t, double seconds) {
    if (curve.peakHzPerSecond == 0)
        return 0;
    const double half = curve.swingHz / 2;
    // The steepest slope of the tanh is half / tau, which makes it the peak rate: a swing of 100
    // Hz at 50 Hz/s gives tau = 1 s. The sign of the peak sets only the direction.
    const double tau = half / std::abs(curve.peakHzPerSecond);
    const double middle = curve.middleSeconds < 0 ? seconds / 2 : curve.middleSeconds;
    return std::copysign(half, curve.peakHzPerSecond) * std::tanh((t - middle) / tau);
}

double retuneOffset(const std::vector<RetuneStep>& steps, double t) {
    double hz = 0;
    // Steps add up, so each is relative to the tuning before it, and their order in the list does
    // not matter.
    for (const RetuneStep& s : steps)
        if (t >= s.atSeconds)
            hz += s.hz;
    return hz;
}

void addNoise(std::vector<double>& x, const NoiseShape& shape, double sigma, double toneHz,
              double sampleRate, std::normal_distribution<double>& gauss, std::mt19937_64& rng) {
    if (shape.kind == NoiseKind::White) {
        for (double& v : x)
            v += sigma * gauss(rng);
        return;
    }
    if (shape.kind == NoiseKind::Pink) {
        PinkShaper pink(sampleRate);
        // Matches the noise density at the tone to that of white noise of this sigma, so the
        // signal-to-noise ratio there keeps its meaning whatever the shape.
        const double scale = sigma / std::sqrt(pink.powerGainAt(toneHz));
        for (double& v : x)
            v += scale * pink.process(gauss(rng));
        return;
    }
    ButterworthBandPass band(shape.lowHz, shape.highHz, shape.poles, sampleRate);
    const double scale = sigma / std::sqrt(band.powerGainAt(toneHz));
    for (double& v : x)
        v += scale * band.process(gauss(rng));
}

void addStaticCrashes(std::vector<double>& x, const StaticCrashes& crashes, double sigma,
                      double sampleRate, std::mt19937_64& rng) {
    if (crashes.perSecond <= 0)
        return;
    std::exponential_distribution<double> wait(crashes.perSecond);
    std::uniform_real_distribution<double> length(crashes.minSeconds, crashes.maxSeconds);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double level = sigma * std::pow(10.0, crashes.overNoiseDb / 20);
    const double seconds = static_cast<double>(x.size()) / sampleRate;
    // Waits run from start to start, so crashes can overlap, and their noise then adds.
    for (double t = wait(rng); t < seconds; t += wait(rng)) {
        const double d = length(rng);
        // A crash shorter than two edges rises to its middle and falls at once.
        const double edge = std::min(kCrashEdgeSeconds, d / 2);
        const auto from = static_cast<std::size_t>(t * sampleRate);
        const auto to = std::min(x.size(), static_cast<std::size_t>((t + d) * sampleRate));
        for (std::size_t i = from; i < to; ++i) {
            const double u = static_cast<double>(i) / sampleRate - t;
            const double fromEdge = std::min(u, d - u);
            const double shape =
                fromEdge >= edge ? 1 : 0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / edge);
            x[i] += level * shape * gauss(rng);
        }
    }
}

void applyAgc(std::vector<double>& x, const Agc& agc, double sampleRate) {
    if (agc.attackSeconds <= 0)
        return;
    // Share of the remaining difference closed per sample: 2 ms at 8 kHz is 16 samples, giving
    // about 0.06.
    const double attack = 1 - std::exp(-1 / (agc.attackSeconds * sampleRate));
    const double decay = 1 - std::exp(-1 / (agc.decaySeconds * sampleRate));
    const auto hang = static_cast<std::size_t>(agc.hangSeconds * sampleRate);
    std::size_t held = 0;
    double level = 0;
    for (double& v : x) {
        const double m = std::abs(v);
        if (m > level) {
            level += attack * (m - level);
            // Each rise restarts the hang, and the level decays only once the hang has run out.
            held = hang;
        } else if (held > 0) {
            --held;
        } else {
            level += decay * (m - level);
        }
        v = level > kAgcSilence ? v * agc.target / level : 0;
    }
}

void addMainsHum(std::vector<double>& x, const MainsHum& hum, double sampleRate,
                 std::mt19937_64& rng) {
    if (hum.hz <= 0)
        return;
    std::uniform_real_distribution<double> angle(0.0, kTwoPi);
    const double a = std::pow(10.0, hum.dbfs / 20);
    // Stops below half the sample rate, where a harmonic would alias to a false frequency.
    for (int k = 1; k <= hum.harmonics && k * hum.hz < sampleRate / 2; ++k) {
        const double phase = angle(rng);
        const double w = kTwoPi * k * hum.hz / sampleRate;
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += a / k * std::cos(w * static_cast<double>(i) + phase);
    }
}

void applyOutputStage(std::vector<double>& x, const OutputStage& stage, std::mt19937_64& rng) {
    const double gain = std::pow(10.0, stage.gainDb / 20);
    // A floor of minus infinity dB becomes 0, and the loop then adds and draws nothing.
    const double floor = std::pow(10.0, stage.floorDbfs / 20);
    // Steps per unit of amplitude: 16 bits give 32768. Rounding comes last, so the result stays on
    // this grid.
    const double steps = stage.bits > 0 ? std::ldexp(1.0, stage.bits - 1) : 0;
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (double& v : x) {
        if (stage.gainDb != 0)
            v *= gain;
        if (floor > 0)
            v += floor * gauss(rng);
        if (stage.clip)
            v = std::clamp(v, -1.0, 1.0);
        if (steps > 0)
            v = std::round(v * steps) / steps;
    }
}

std::mt19937_64 effectStream(std::uint64_t seed, EffectStream which) {
    // Both halves of the seed and the effect's number are mixed, so an effect with its own stream
    // can change its draws without shifting those of the others.
    std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(which)};
    return std::mt19937_64(seq);
}

} // namespace kestavo::audio::synth
