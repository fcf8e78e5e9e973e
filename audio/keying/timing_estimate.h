// The first stage of decoding a stretch: the Morse unit and the dash weight, estimated from
// hard key-down/key-up decisions on the baseband. Coarse (a few percent), but robust to
// noise; the grammar search refines it.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace kestavo::audio {

/// The slowest and fastest speeds heard (WPM; a unit lasts 1.2 s / WPM).
inline constexpr double kSlowestWpm = 8;
inline constexpr double kFastestWpm = 40;

/// The lightest and heaviest dashes timed (units): keyers are weighted from 2.5 to 4, and a
/// bug's hand-made dashes run to five or six of its light dots (4 to 4.5 units). Held at 4,
/// a bug's dashes of 4.2 to 4.4 drifted off their templates by a few tenths of a unit a dash
/// and a "0" was heard as "MO" (bug-fist, seeds 31 to 33 at +10 dB: 10.3 to 7.3 % CER).
inline constexpr double kLightestDash = 2.5;
inline constexpr double kHeaviestDash = 5.0;

/// The keying's timing: the unit in baseband samples and the dash length in units.
struct Timing {
    double unit = 0;
    double weight = 3;
    /// Samples that each key-down run is longer, and each key-up run shorter, than the grid
    /// has them: what the hard decisions smear, and a sender's own weighting (a keyer set
    /// heavy or light, a bug's short pendulum dots).
    double bias = 0;
};

/// Lengths (samples) of the key-down runs and of the key-up runs between two key-down runs.
struct KeyRuns {
    std::vector<int> on;
    std::vector<int> off;
    /// Where the first key-down run starts (samples from the stretch's start, the middle of
    /// the window that first passed the threshold).
    int firstOn = 0;
};

/// Hard decisions on the energy summed over `window` samples against a threshold that
/// follows the local key-down level; no runs when nothing stands out of the noise.
/// `prefix` holds the running sums of the baseband (noise of unit variance per sample),
/// `rate` its sample rate.
KeyRuns hardRuns(const std::vector<std::complex<double>>& prefix, int window, double rate);

/// The unit that fits the runs best on a grid from kFastestWpm to kSlowestWpm (a hint in WPM
/// is slightly preferred; 0 for none), and the dash weight; `costOut` receives the mean
/// misfit per run. A unit of 0 when no run fits, or when the runs time faster than the grid
/// reaches (pulses of noise, not keying).
Timing estimateTiming(const KeyRuns& runs, double rate, double wpmHint, double* costOut);

/// How closely a stretch's hard decisions fit the Morse grid: the mean misfit of its fitted
/// runs, as a share of the element each is taken for (at most 0.5), and how many were fitted.
struct KeyingFit {
    double misfit = 0.5;
    int runs = 0;
    /// coarseTiming: the most key-down runs the hard decisions of any window found (0 when
    /// nothing stood out of the noise), whether or not they fitted a speed.
    int keyDownRuns = 0;
};

/// How far `runs` stray from the Morse grid of `unit`, over the key-down runs and the key-up
/// runs shorter than five units (longer spaces are left out). Keying fits within a few
/// hundredths, a hand's within about a tenth; runs of random lengths stray by about a third.
KeyingFit keyingFit(const KeyRuns& runs, double unit);

/// The same against the sender's own grid as well, when it fits closer: key-down runs
/// longer and key-up runs shorter by `t.bias`, dashes of the length its runs give. A bug's
/// light dots and long dashes, or a keyer's weighting, stray from the norm's grid as far as
/// noise does, and fit their own within a few hundredths.
KeyingFit keyingFit(const KeyRuns& runs, const Timing& t);

/// The timing from hard decisions over several window lengths, the window whose runs fit
/// Morse timing best winning; a unit of 0 when nothing fits. `fitOut`, when given, receives
/// keyingFit of that window's runs at the timing found (no runs, misfit 0.5, with none), and
/// `runsOut` those runs.
Timing coarseTiming(const std::vector<std::complex<double>>& prefix, double rate, double wpmHint,
                    KeyingFit* fitOut = nullptr, KeyRuns* runsOut = nullptr);

/// A quick estimate of the unit (samples) of a stretch of baseband at `rate`; 0 when the
/// stretch holds too little keying to tell.
double estimateUnit(std::span<const std::complex<float>> y, double rate, double wpmHint);

} // namespace kestavo::audio
