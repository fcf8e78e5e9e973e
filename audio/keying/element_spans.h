// Where the key-down elements of a heard path lie in its stretch.
#pragma once

#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestavo::audio {

/// Calls `f(a, b)` for the samples [a, b) of each key-down element of `chars` (decoded with
/// `model`) that lies in the stretch of `m` samples.
template <typename F>
void forEachElement(const CharacterModel& model, const std::vector<CharEvent>& chars, int m, F f) {
    const double frame = model.timing.unit / kFramesPerUnit;
    for (const CharEvent& ev : chars) {
        const int s0 = static_cast<int>(std::lround(ev.frame * frame));
        for (const Element& el : model.templates[ev.symbol].elements) {
            const int a = std::clamp(s0 + el.offset, 0, m);
            const int b = std::clamp(s0 + el.offset + el.length, 0, m);
            if (b > a)
                f(a, b);
        }
    }
}

} // namespace kestavo::audio
