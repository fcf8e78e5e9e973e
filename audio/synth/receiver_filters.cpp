// Filters of a receiver for the test signals: the Butterworth band-pass, the brick wall and
// the pink-noise shaper.
#include "audio/synth/receiver_filters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace kestavo::audio::synth {

namespace {

using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;

// Below this magnitude a pole's imaginary part counts as zero when pairing poles into
// biquads (the poles of a real filter come in conjugate pairs or are real).
constexpr double kRealPoleTolerance = 1e-12;

// Padding after the signal for the brick wall's FFT: its ringing fades as 1/t and is 50 dB
// down a second after a 250 Hz wide filter's edge.
constexpr double kBrickWallPaddingSeconds = 1.0;

// The pink shaper's lowest pole: below it the noise is flat (no receiver passes 10 Hz).
constexpr double kPinkLowestHz = 10;

// In-place radix-2 FFT of a power-of-two length; `inverse` without the 1/N.
void fft(std::vector<Complex>& a, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = (inverse ? 2 : -2) * kPi / static_cast<double>(len);
        const Complex step = std::polar(1.0, angle);
        for (std::size_t i = 0; i < n; i += len) {
            Complex w = 1;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

ButterworthBandPass::ButterworthBandPass(double lowHz, double highHz, int poles, double sampleRate)
    : sampleRate_(sampleRate) {
    if (!(lowHz > 0 && lowHz < highHz && highHz < sampleRate / 2) || poles < 2 || poles > 16 ||
        poles % 2 != 0)
        throw std::invalid_argument("band-pass edges or pole count out of range");
    const double fs2 = 2 * sampleRate;
    const double wl = fs2 * std::tan(kPi * lowHz / sampleRate);
    const double wh = fs2 * std::tan(kPi * highHz / sampleRate);
    const double w0 = std::sqrt(wl * wh);
    const double bw = wh - wl;
    const int order = poles / 2; // of the low-pass prototype

    // The analogue band-pass poles, taken to the z plane.
    std::vector<Complex> complexPoles;
    std::vector<double> realPoles;
    for (int k = 0; k < order; ++k) {
        const Complex p = std::polar(1.0, kPi * (2.0 * k + order + 1) / (2.0 * order));
        const Complex root = std::sqrt(p * bw * p * bw - 4 * w0 * w0);
        for (const Complex s : {(p * bw + root) / 2.0, (p * bw - root) / 2.0}) {
            const Complex z = (fs2 + s) / (fs2 - s);
            if (std::abs(z.imag()) < kRealPoleTolerance)
                realPoles.push_back(z.real());
            else if (z.imag() > 0)
                complexPoles.push_back(z);
        }
    }
    for (const Complex& z : complexPoles)
        stages_.push_back({-2 * z.real(), std::norm(z)});
    std::sort(realPoles.begin(), realPoles.end());
    for (std::size_t i = 0; i + 1 < realPoles.size(); i += 2) {
        const double q1 = realPoles[i], q2 = realPoles[i + 1];
        stages_.push_back({-(q1 + q2), q1 * q2});
    }
    const double centre = sampleRate / kPi * std::atan(w0 / fs2);
    gain_ = 1 / std::sqrt(powerGainAt(centre));
}

double ButterworthBandPass::process(double x) {
    double y = x * gain_;
    for (Biquad& b : stages_) {
        const double in = y;
        y = in + b.s1;
        b.s1 = b.s2 - b.a1 * y;
        b.s2 = -in - b.a2 * y;
    }
    return y;
}

double ButterworthBandPass::powerGainAt(double hz) const {
    const Complex z1 = std::polar(1.0, -2 * kPi * hz / sampleRate_);
    Complex h = gain_;
    for (const Biquad& b : stages_)
        h *= (1.0 - z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
    return std::norm(h);
}

void brickWall(std::vector<double>& x, double sampleRate, double lowHz, double highHz) {
    std::size_t size = 1;
    const auto needed = x.size() + static_cast<std::size_t>(kBrickWallPaddingSeconds * sampleRate);
    while (size < needed)
        size <<= 1;
    std::vector<Complex> spectrum(size);
    std::copy(x.begin(), x.end(), spectrum.begin());
    fft(spectrum, false);
    for (std::size_t k = 0; k < size; ++k) {
        const double hz =
            static_cast<double>(std::min(k, size - k)) * sampleRate / static_cast<double>(size);
        if (hz < lowHz || hz > highHz)
            spectrum[k] = 0;
    }
    fft(spectrum, true);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = spectrum[i].real() / static_cast<double>(size);
}

void applyPassband(std::vector<double>& x, const Passband& passband, double sampleRate,
                   double toneHz) {
    if (passband.shape == Passband::Shape::None)
        return;
    const double shift = passband.centredOnTone ? toneHz : 0;
    const double low = passband.lowHz + shift;
    const double high = passband.highHz + shift;
    if (passband.shape == Passband::Shape::BrickWall) {
        brickWall(x, sampleRate, low, high);
        return;
    }
    ButterworthBandPass filter(low, high, passband.poles, sampleRate);
    for (double& v : x)
        v = filter.process(v);
}

PinkShaper::PinkShaper(double sampleRate) : sampleRate_(sampleRate) {
    for (double hz = kPinkLowestHz; hz * std::numbers::sqrt2 < sampleRate / 2; hz *= 2)
        shelves_.push_back({std::exp(-2 * kPi * hz / sampleRate),
                            std::exp(-2 * kPi * hz * std::numbers::sqrt2 / sampleRate)});
}

double PinkShaper::process(double white) {
    double x = white;
    for (Shelf& s : shelves_) {
        const double y = x - s.zero * s.x1 + s.pole * s.y1;
        s.x1 = x;
        s.y1 = y;
        x = y;
    }
    return x;
}

double PinkShaper::powerGainAt(double hz) const {
    const Complex z1 = std::polar(1.0, -2 * kPi * hz / sampleRate_);
    double g = 1;
    for (const Shelf& s : shelves_)
        g *= std::norm(1.0 - s.zero * z1) / std::norm(1.0 - s.pole * z1);
    return g;
}

} // namespace kestavo::audio::synth
