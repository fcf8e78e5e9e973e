// The audio benchmark's test signals: random beacon lines of a given length, and the
// synthesiser options of its CER sweeps.
#pragma once

#include "audio/synth/beacon_synth.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestavo::bench {

/// Random beacon lines (with `plainText`, lines of a contact) until they hold at least
/// `chars` characters other than blanks.
std::vector<std::string> linesOf(std::size_t chars, std::uint64_t seed, bool plainText = false);

/// The lines, each followed by a line feed.
std::string joined(const std::vector<std::string>& lines);

/// The sweeps' signals: speed +-3 % per line, dash weight 2.7 to 3.3, a tone of 500 to
/// 2,000 Hz chosen by the seed.
audio::synth::SynthOptions signalOptions(double wpm, double snrDb, std::uint64_t seed);

} // namespace kestavo::bench
