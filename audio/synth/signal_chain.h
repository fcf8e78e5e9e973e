// The way of a test signal from the transmitter to the recording: the keyed tone and what
// the channel, the receiver and the sound card do to it, in the order they do it. Used by the
// synthesiser only.
#pragma once

#include "audio/synth/beacon_synth.h"

#include <cstdint>
#include <random>
#include <vector>

namespace kestavo::audio::synth {

/// The keying that goes into the chain, one value per sample; a null pointer for none.
struct Keying {
    const std::vector<float>* beacon = nullptr;  ///< key envelope, 0 to 1
    const std::vector<float>* chirpHz = nullptr; ///< the beacon's frequency pull
    const std::vector<float>* other = nullptr;   ///< key envelope of another station
};

/// Renders `n` samples: the options' impairments applied to the keying. `rng` is the
/// signal's main sequence (fading and white noise draw from it, in that order); `seed`
/// gives each newer effect its own. Throws std::invalid_argument for noise below a
/// 5,000 Hz sample rate.
std::vector<float> renderChain(const Keying& keying, std::size_t n, const SynthOptions& o,
                               std::mt19937_64& rng, std::uint64_t seed);

} // namespace kestavo::audio::synth
