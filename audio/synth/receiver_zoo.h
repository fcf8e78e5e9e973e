// The receiver zoo: named conditions of reception as real receivers deliver them (filters,
// noise of several kinds, static, fading, Doppler, other signals, AGC, keying habits, sample
// rates, codecs and levels), each a set of synthesiser options that the tests and the
// benchmark share by name.
#pragma once

#include "audio/synth/beacon_synth.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestavo::audio::synth {

/// A named condition of reception. `options.snrDb` is left at infinity: the SNR is given
/// when a signal is made, always as the key-down carrier power over the noise power in
/// 2,500 Hz before the receiver's filter.
struct ReceiverCondition {
    std::string name;
    std::string description; ///< one line, what the condition stands for
    SynthOptions options;
    /// The condition is a sender's, who sends a contact in plain text rather than the
    /// beacon's lines (a hand): signals made for it key randomContactLines.
    bool plainText = false;
};

/// Every named condition, in a fixed order; the first, "white-noise", adds nothing to the
/// SNR's white noise and is the reference for the others.
std::vector<ReceiverCondition> receiverZoo();

/// The condition of that name. Throws std::out_of_range for an unknown name.
ReceiverCondition receiverCondition(std::string_view name);

/// `lines` keyed and received under `condition` at `snrDb` (infinity: no noise).
Signal synthesize(const std::vector<std::string>& lines, const ReceiverCondition& condition,
                  double snrDb, std::uint64_t seed);

/// `seconds` of the condition without the beacon: its noise, static, other signals,
/// receiver and codec, the noise at the density that `snrDb` gives.
Signal noiseOnly(double seconds, const ReceiverCondition& condition, double snrDb,
                 std::uint64_t seed);

} // namespace kestavo::audio::synth
