// The carrier's phase around each piece, from the elements a search heard. The tone's last
// hertz taken out, the carrier keeps its phase from one element to the next, and the
// elements heard near a piece tell it: a piece then weighs its sum against that phase as
// well as against its magnitude. Told nothing of the phase, a piece of one unit in noise
// alone reaches the carrier's magnitude half way far more often than along a known phase,
// and a gap between two dots was heard as a dash's middle.
#pragma once

#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"

#include <complex>
#include <vector>

namespace kestavo::audio {

class PhaseReference {
public:
    /// No reference: every piece's phase unknown.
    PhaseReference() = default;

    /// The reference of the key-down elements of `chars` (heard with `model`) in the stretch
    /// whose running sums are `prefix`, each piece told the phase by the elements' samples
    /// within `reach` samples of it.
    PhaseReference(const std::vector<std::complex<double>>& prefix, const CharacterModel& model,
                   const std::vector<CharEvent>& chars, int reach);

    bool empty() const { return marked_.empty(); }

    /// What the elements near the piece of `len` samples from `s` (its own samples left out)
    /// tell of its phase under unit noise: the natural parameter of a von Mises distribution
    /// (its direction the phase, its magnitude the concentration), 0 where no element lies
    /// near.
    std::complex<double> prior(int s, int len) const;

private:
    std::vector<std::complex<double>> marked_; // running sums of the heard key-down samples
    std::vector<int> count_;                   // running count of them
    int reach_ = 0;
};

} // namespace kestavo::audio
