// The carrier amplitude along a stretch, which the character model weighs its evidence by:
// first taken blind from the energies around each point, then measured on the elements
// that a first search heard. Follows fades; the noise has unit variance per sample.
#pragma once

#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"

#include <complex>
#include <vector>

namespace kestavo::audio {

/// Per-sample carrier amplitude from the upper part of one-unit energies within `reach`
/// samples of each point (at least 0 dB per unit). `prefix` holds the running sums.
std::vector<float> blindAmplitude(const std::vector<std::complex<double>>& prefix, double unit,
                                  double reach);

/// The median energy per unit over the noise density along a stretch (at least 1).
double lineStrength(const std::vector<float>& amp, double unit);

/// Raises `amp` wherever it lies more than about 15 dB under `strength` (lineStrength, per
/// `unit`): fades that deep are rare within a line, and where the blind level falls to the
/// noise (a word space, the silence around a line) a dot would be read into the noise.
void limitFadeDepth(std::vector<float>& amp, double strength, double unit);

/// The amplitude measured on the key-down elements of `chars` (decoded with `model`),
/// smoothed over about `spread` samples; far from any element the `blind` level stands,
/// and between two elements close enough to be in one line the weaker one's level.
std::vector<float> measuredAmplitude(const std::vector<std::complex<double>>& prefix,
                                     const CharacterModel& model,
                                     const std::vector<CharEvent>& chars,
                                     const std::vector<float>& blind, double spread);

/// How much the carrier power varies between the key-down elements of `chars` (decoded with
/// `model`): the ratio of their 80th to their 20th percentile power (1 with too few
/// elements). Near 1 for a steady carrier heard well; a fading one gives several.
double elementPowerSpread(const std::vector<std::complex<double>>& prefix,
                          const CharacterModel& model, const std::vector<CharEvent>& chars);

} // namespace kestavo::audio
