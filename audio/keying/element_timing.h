// The timing measured on the elements a search heard: where each element of a character
// lies in the baseband, fitted by the unit and the dash weight that place them so. The
// search's own best timing comes from a small grid of whole searches, and its score hardly
// tells a unit a few percent long with light dashes from the true one (their dashes end
// alike); the elements' places tell them apart, and a few percent off the unit or a tenth
// of a unit off the dash doubled the errors of a weak line at 30 WPM.
#pragma once

#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"

#include <complex>
#include <vector>

namespace kestavo::audio {

/// The unit and dash weight that fit the places of the elements of `chars` (heard with
/// `model` in the stretch whose running sums are `prefix`) best: each element is found as
/// the span of its length, near where the model put it, whose coherent sum is largest, and
/// the elements of each character of two or more are fitted together, the character free to
/// start anywhere. `model.timing` when too few characters tell, or when the fit strays
/// further from it than a search off by that much could have heard the characters.
Timing timingFromElements(const std::vector<std::complex<double>>& prefix,
                          const CharacterModel& model, const std::vector<CharEvent>& chars);

} // namespace kestavo::audio
