// What a reception does to the test signals beyond white noise: the options of each channel
// effect (coloured noise, static crashes, mains hum, fading and spin nulls, Doppler curves and
// retuning, AGC, chirp, level and clipping, codecs) and the stages that apply them to a whole
// signal.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kestavo::audio::synth {

/// The colour of the receiver's noise. Whatever the colour, its power density at the tone
/// (at the start of the signal) is that of white noise at the same SNR.
enum class NoiseKind : std::uint8_t {
    White,
    BandLimited, ///< white within [lowHz, highHz] (a Butterworth band-pass), little outside
    Pink         ///< power density falling as 1/f
};

struct NoiseShape {
    NoiseKind kind = NoiseKind::White;
    double lowHz = 300;
    double highHz = 3000;
    int poles = 4; ///< of the band-limiting Butterworth
};

/// Static crashes (lightning, ignition): bursts of broadband noise at random times.
struct StaticCrashes {
    double perSecond = 0; ///< mean rate of a Poisson process; 0 for none
    double minSeconds = 0.002;
    double maxSeconds = 0.020;
    /// Power density of a crash over the noise's (over the density that gives an SNR of
    /// 0 dB when there is no noise).
    double overNoiseDb = 30;
};

/// Hum from the mains in the audio path: the fundamental and its harmonics (amplitude
/// falling as 1/k), added after the receiver's filter and AGC.
struct MainsHum {
    double hz = 0; ///< 50 or 60; 0 for none
    int harmonics = 6;
    double dbfs = -40; ///< peak amplitude of the fundamental
};

/// The Doppler spectrum of fading.
enum class FadingSpectrum : std::uint8_t {
    Clarke,  ///< U-shaped over ±fadingHz (scattering from all around; Jakes)
    Gaussian ///< Gaussian with a standard deviation of fadingHz / 2 (ionospheric paths)
};

/// Nulls of a tumbling satellite's antenna: the carrier dips every period.
struct SpinNulls {
    double periodSeconds = 0; ///< 0 for none
    double depthDb = 25;
    double widthSeconds = 0.1; ///< standard deviation of the dip's Gaussian shape
};

/// The Doppler S-curve of a pass: the tone moves by swingHz in all, as a tanh, fastest at
/// middleSeconds. The sign of peakHzPerSecond is the direction (a real pass falls).
struct DopplerCurve {
    double peakHzPerSecond = 0; ///< 0 for none
    double swingHz = 600;
    double middleSeconds = -1; ///< negative: the middle of the signal
};

/// The receiver retuned by `hz` at `atSeconds`: every signal it hears moves.
struct RetuneStep {
    double atSeconds = 0;
    double hz = 0;
};

/// An AGC: an envelope follows the magnitude up with `attackSeconds` and down with
/// `decaySeconds` (after holding for `hangSeconds`), and the gain brings it to `target`.
struct Agc {
    double attackSeconds = 0; ///< 0: no AGC
    double decaySeconds = 0;
    double hangSeconds = 0;
    double target = 0.3;
};

/// A slight chirp: at each key-down the tone is pulled by `hz`, settling with
/// `seconds` as its time constant.
struct Chirp {
    double hz = 0;
    double seconds = 0.02;
};

/// Another station sending plain text (words, call signs) at its own speed, unfaded, at a
/// fixed frequency `offsetHz` from the tone's start; `db` is its key-down power over the
/// beacon's.
struct OtherCw {
    double offsetHz = 0; ///< 0 for none
    double db = 0;
    double wpm = 28;
};

enum class Codec : std::uint8_t { None, OggVorbis, Mp3 };

/// Rayleigh (or Rician) fading as a sum of sinusoids: a complex gain of mean power 1.
class FadingProcess {
public:
    /// `ricianK`: power of a steady path over the scattered power (0: Rayleigh).
    FadingProcess(double spreadHz, FadingSpectrum spectrum, double ricianK, std::mt19937_64& rng);
    std::complex<double> at(double t) const;

private:
    struct Path {
        double freq;
        double phase;
    };
    std::vector<Path> paths_;
    double scatter_ = 1; // amplitude of the scattered part
    double steady_ = 0;  // amplitude of the steady part
};

/// Amplitude gain of the spin nulls at `t` (1 between nulls).
double spinGain(const SpinNulls& nulls, double t);

/// The S-curve's offset from the tone at `t`, for a signal of `seconds`.
double dopplerOffset(const DopplerCurve& curve, double t, double seconds);

/// Sum of the retuning steps made by `t`.
double retuneOffset(const std::vector<RetuneStep>& steps, double t);

/// Adds noise of the given colour: `sigma` is the standard deviation of white noise of the
/// wanted density, `toneHz` where the density must match it. White noise draws exactly one
/// `gauss(rng)` per sample, in order.
void addNoise(std::vector<double>& x, const NoiseShape& shape, double sigma, double toneHz,
              double sampleRate, std::normal_distribution<double>& gauss, std::mt19937_64& rng);

/// Adds static crashes; `sigma` as for addNoise.
void addStaticCrashes(std::vector<double>& x, const StaticCrashes& crashes, double sigma,
                      double sampleRate, std::mt19937_64& rng);

void applyAgc(std::vector<double>& x, const Agc& agc, double sampleRate);

void addMainsHum(std::vector<double>& x, const MainsHum& hum, double sampleRate,
                 std::mt19937_64& rng);

/// The sound card: a gain, a floor of white noise (dBFS of its RMS; -infinity for none), a
/// hard clip at full scale and quantisation to `bits` (0 for none).
struct OutputStage {
    double gainDb = 0;
    double floorDbfs = -std::numeric_limits<double>::infinity();
    bool clip = false;
    int bits = 0;
};

void applyOutputStage(std::vector<double>& x, const OutputStage& stage, std::mt19937_64& rng);

/// The random numbers of one effect, apart from the signal's main sequence: a new effect
/// leaves every signal made without it as it was.
enum class EffectStream : std::uint32_t { OtherCw = 1, Crashes, Hum, Output };
std::mt19937_64 effectStream(std::uint64_t seed, EffectStream which);

} // namespace kestavo::audio::synth
