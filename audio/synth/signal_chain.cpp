// The signal chain of a test signal: tone, channel, receiver, sound card and codec.
#include "audio/synth/signal_chain.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace kestavo::audio::synth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Noise is defined in 2,500 Hz, which the sample rate must hold.
constexpr double kNoiseBandHz = 2500;
constexpr double kLowestNoiseRate = 2 * kNoiseBandHz;

// The fast AGC of a receiving station that `agc` switches on.
constexpr Agc kFastAgc{0.002, 0.020, 0, 0.3};

// The standard deviation of white noise at `snrDb` for a key-down amplitude `a`.
double whiteSigma(double a, double snrDb, double fs) {
    const double carrierPower = a * a / 2;
    return std::sqrt(carrierPower / std::pow(10.0, snrDb / 10) * (fs / 2) / kNoiseBandHz);
}

// The keyed beacon tone (faded, nulled, moved by Doppler and chirp) and the unkeyed carrier.
std::vector<double> beaconAndCarrier(const Keying& keying, std::size_t n, const SynthOptions& o,
                                     std::mt19937_64& rng) {
    const double fs = o.sampleRate;
    const double a = o.amplitude;
    const double seconds = static_cast<double>(n) / fs;
    const double interferer =
        o.interfererOffsetHz != 0 ? a * std::pow(10.0, o.interfererDb / 20) : 0;
    std::optional<FadingProcess> fading;
    if (o.fadingHz > 0)
        fading.emplace(o.fadingHz, o.fadingSpectrum, o.ricianK, rng);
    // The fading gain changes slowly: evaluate it every millisecond and interpolate.
    const auto fadeStep = std::max<std::size_t>(1, static_cast<std::size_t>(fs / 1000));
    std::complex<double> g0 = 1, g1 = 1;
    const bool spin = o.spinNulls.periodSeconds > 0;
    const bool curve = o.sCurve.peakHzPerSecond != 0;

    std::vector<double> x(n, 0.0);
    double phase = 0;
    double phaseI = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / fs;
        double f = o.toneHz + o.driftHzPerSecond * t;
        if (!o.retunes.empty())
            f += retuneOffset(o.retunes, t);
        double beaconHz = f;
        if (curve)
            beaconHz += dopplerOffset(o.sCurve, t, seconds);
        if (keying.chirpHz)
            beaconHz += (*keying.chirpHz)[i];
        double v = 0;
        const float key = keying.beacon ? (*keying.beacon)[i] : 0.0f;
        if (key > 0) {
            std::complex<double> g = 1;
            if (fading) {
                const std::size_t k = i % fadeStep;
                if (k == 0) {
                    g0 = fading->at(t);
                    g1 = fading->at(t + fadeStep / fs);
                }
                g = g0 + (g1 - g0) * (static_cast<double>(k) / fadeStep);
            }
            double amp = a * key;
            if (spin)
                amp *= spinGain(o.spinNulls, t);
            v = amp * (g.real() * std::cos(phase) - g.imag() * std::sin(phase));
        }
        if (interferer > 0)
            v += interferer * std::cos(phaseI);
        x[i] = v;
        phase = std::fmod(phase + kTwoPi * beaconHz / fs, kTwoPi);
        phaseI = std::fmod(phaseI + kTwoPi * (f + o.interfererOffsetHz) / fs, kTwoPi);
    }
    return x;
}

// Adds the other station's keyed tone at its fixed frequency (moved by retuning only).
void addOtherStation(std::vector<double>& x, const std::vector<float>& envelope,
                     const SynthOptions& o) {
    const double fs = o.sampleRate;
    const double amp = o.amplitude * std::pow(10.0, o.otherCw.db / 20);
    double phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / fs;
        if (envelope[i] > 0)
            x[i] += amp * envelope[i] * std::cos(phase);
        const double hz = o.toneHz + o.otherCw.offsetHz + retuneOffset(o.retunes, t);
        phase = std::fmod(phase + kTwoPi * hz / fs, kTwoPi);
    }
}

} // namespace

std::vector<float> renderChain(const Keying& keying, std::size_t n, const SynthOptions& o,
                               std::mt19937_64& rng, std::uint64_t seed) {
    const double fs = o.sampleRate;
    const bool noisy = std::isfinite(o.snrDb);
    if (noisy && fs < kLowestNoiseRate)
        throw std::invalid_argument("noise in 2,500 Hz needs a sample rate of 5,000 Hz or more");

    std::vector<double> x = beaconAndCarrier(keying, n, o, rng);
    if (keying.other)
        addOtherStation(x, *keying.other, o);
    std::normal_distribution<double> gauss(0.0, 1.0);
    if (noisy)
        addNoise(x, o.noise, whiteSigma(o.amplitude, o.snrDb, fs), o.toneHz, fs, gauss, rng);
    if (o.crashes.perSecond > 0) {
        std::mt19937_64 crashRng = effectStream(seed, EffectStream::Crashes);
        const double sigma = whiteSigma(o.amplitude, noisy ? o.snrDb : 0, fs);
        addStaticCrashes(x, o.crashes, sigma, fs, crashRng);
    }
    applyPassband(x, o.passband, fs, o.toneHz);
    if (o.receiverAgc.attackSeconds > 0)
        applyAgc(x, o.receiverAgc, fs);
    else if (o.agc)
        applyAgc(x, kFastAgc, fs);
    if (o.hum.hz > 0) {
        std::mt19937_64 humRng = effectStream(seed, EffectStream::Hum);
        addMainsHum(x, o.hum, fs, humRng);
    }
    std::mt19937_64 outputRng = effectStream(seed, EffectStream::Output);
    applyOutputStage(x, o.output, outputRng);

    std::vector<float> out(x.begin(), x.end());
    if (o.codec == Codec::OggVorbis)
        out = oggVorbisRoundTrip(out, fs);
    else if (o.codec == Codec::Mp3)
        out = mp3RoundTrip(out, fs);
    return out;
}

} // namespace kestavo::audio::synth
