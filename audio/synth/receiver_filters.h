// Filters of a receiver for the test signals: its CW or SSB passband, as a brick wall or as a
// Butterworth band-pass with skirts, and the shaping of coloured noise (band-limited, pink).
#pragma once

#include <cstdint>
#include <vector>

namespace kestavo::audio::synth {

/// A receiver's audio passband, applied to everything it hears (noise included).
struct Passband {
    enum class Shape : std::uint8_t {
        None,       ///< no filter
        BrickWall,  ///< nothing outside [lowHz, highHz], all inside (an FFT filter)
        Butterworth ///< skirts: a band-pass Butterworth, −3 dB at lowHz and highHz
    };
    Shape shape = Shape::None;
    double lowHz = 0;
    double highHz = 0;
    /// Butterworth: poles of the band-pass (even, 2 to 16); 8 is a good crystal filter.
    int poles = 8;
    /// Centre the passband on the tone at the start of the signal, keeping its width; the
    /// edges given are then taken as offsets from the tone.
    bool centredOnTone = false;
};

/// A band-pass Butterworth as a cascade of biquads, run sample by sample (the bilinear
/// transform of the analogue band-pass, edges prewarped). Unit gain at the geometric centre.
class ButterworthBandPass {
public:
    /// Throws std::invalid_argument unless 0 < lowHz < highHz < sampleRate / 2 and `poles`
    /// is even, 2 to 16.
    ButterworthBandPass(double lowHz, double highHz, int poles, double sampleRate);

    double process(double x);
    /// Power gain at `hz` (1 at the centre).
    double powerGainAt(double hz) const;

private:
    struct Biquad {
        double a1, a2; // denominator 1 + a1 z^-1 + a2 z^-2; numerator 1 - z^-2
        double s1 = 0; // transposed direct form II state
        double s2 = 0;
    };
    std::vector<Biquad> stages_;
    double gain_ = 1;
    double sampleRate_;
};

/// Keeps only [lowHz, highHz] of `x`: every other bin of its spectrum set to zero. The
/// signal is padded by a second so that the filter's ringing does not wrap around.
void brickWall(std::vector<double>& x, double sampleRate, double lowHz, double highHz);

/// Applies the passband to `x`, its edges centred on `toneHz` when asked to.
void applyPassband(std::vector<double>& x, const Passband& passband, double sampleRate,
                   double toneHz);

/// Pink noise from white: a cascade of first-order shelves, a pole every octave from 10 Hz and
/// a zero half an octave above each, whose power density falls as 1/f within about ±0.5 dB
/// from 20 Hz to 0.4 of the sample rate (flat above the last zero).
class PinkShaper {
public:
    explicit PinkShaper(double sampleRate);

    double process(double white);
    /// Power gain at `hz` for white noise of unit variance in (the sum's exact response).
    double powerGainAt(double hz) const;

private:
    struct Shelf {
        double pole; // y[n] = x[n] - zero x[n-1] + pole y[n-1]
        double zero;
        double x1 = 0;
        double y1 = 0;
    };
    std::vector<Shelf> shelves_;
    double sampleRate_;
};

} // namespace kestavo::audio::synth
