// Reading a tone's frequency off one frame's FFT bins, and off the keyed-carrier scores.
#pragma once

#include <vector>

namespace kestavo::audio {

/// The frequency (Hz) of the strongest bin within 3 bins of `hz` among `power`'s bins
/// [first, last], each `binHz` wide, refined between its neighbours on a log scale; its power
/// in `peakPower` (0, and `hz` returned, when there is no such bin).
double strongestPeakNear(const std::vector<float>& power, int first, int last, double binHz,
                         double hz, double& peakPower);

/// As strongestPeakNear, among the bins more than `leastBins` and at most `mostBins` away from
/// `hz` (either side).
double strongestPeakBeside(const std::vector<float>& power, int first, int last, double binHz,
                           double hz, int leastBins, int mostBins, double& peakPower);

/// The middle (Hz) of the bins either side of `best` that score nearly as well as it: a
/// clean keyed tone scores alike over its main lobe and more, its levels being capped.
double scorePlateauCentre(const std::vector<double>& score, int first, int last, int best,
                          double binHz);

} // namespace kestavo::audio
