// multimon-ng, the comparison decoder: its Morse mode behind a sox band-pass around the true
// tone and level normalisation, told the dit length.
#pragma once

#include "audio/synth/beacon_synth.h"

#include <string>

namespace kestavo::bench {

/// True when multimon-ng and sox are both on PATH.
bool multimonAvailable();

/// What multimon-ng hears in the recording at `path`, its lines without the demodulator's
/// name: with its own timing detection (`fixedTiming` false) or with the dit and gap
/// lengths fixed at those of `wpm`.
std::string multimonHears(const std::string& path, double toneHz, double wpm, bool fixedTiming);

/// multimon-ng's best: the fewer errors against `sent` of its two timing setups (auto timing
/// does better at 20 WPM and in fading, fixed timing at 12 and 30 WPM).
audio::synth::CharacterErrors multimonBest(const std::string& sent, const std::string& path,
                                           double toneHz, double wpm);

/// As multimonBest, also giving the text of the better setup.
audio::synth::CharacterErrors multimonBest(const std::string& sent, const std::string& path,
                                           double toneHz, double wpm, std::string& heard);

} // namespace kestavo::bench
