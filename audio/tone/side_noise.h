// The noise beside the tone in one spectrum frame: what the signal is measured against. It
// is taken where the noise is, inside the receiver's passband around the tone, not across
// the band: a receiver's filter may leave most of the band near silence.
#pragma once

#include "audio/tone/bin_floors.h"

#include <vector>

namespace kestavo::audio {

/// The noise power per bin beside `toneHz` in one frame of bin powers `power` over
/// [first, last], each `binHz` wide. Where the bins' own `floors` are known, bins on a
/// filter's skirt or outside its passband do not count. `bandFloor` stands in where too few
/// bins remain, and no measure is below `least`. `scratch` is working space.
double noiseBesideTone(const std::vector<float>& power, const BinFloors& floors, int first,
                       int last, double binHz, double toneHz, double bandFloor, double least,
                       std::vector<float>& scratch);

} // namespace kestavo::audio
