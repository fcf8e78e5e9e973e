// The search over a stretch at the timings near a coarse estimate: a small grid of whole
// searches, then the last one with the amplitude, the timing and the carrier's phase what
// the best of them heard.
#pragma once

#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"

#include <complex>
#include <span>
#include <vector>

namespace kestavo::audio {

/// The best search over a small grid of timings around `t`, then once more with the
/// amplitude measured on what the best one heard, at the timing its elements' places give,
/// and with the carrier's phase they tell. A fading carrier (its elements' powers
/// spread widely; `strong` enough for a fade to be told from noise) is searched over the
/// grid again with evidence that allows for fades, and its amplitude measured over a
/// shorter time; if it fades deeply, its last search hears a piece keyed throughout as
/// key-down however far it has faded. `power` holds the running sums of the stretch's power
/// (powerSums), which each piece's own noise is measured on. `amp` is replaced by the
/// measured amplitude, and `modelOut` receives the last search's model. `closeness` (at most
/// 1) shrinks the time a strong signal's amplitude is measured over, and its timing grid;
/// `rate` is the sample rate; each element may start `slack` units either side of its place.
SearchResult searchBest(std::span<const double> power,
                        const std::vector<std::complex<double>>& prefix, std::vector<float>& amp,
                        Timing t, CharacterModel& modelOut, double closeness, double rate,
                        bool strong, double slack);

} // namespace kestavo::audio
