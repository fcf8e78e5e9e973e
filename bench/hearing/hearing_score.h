// How the audio benchmark scores what a decoder heard: the character error rate as printed,
// and how many of the sent frames were heard exactly.
#pragma once

#include "audio/synth/beacon_synth.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestavo::bench {

/// The CER in percent, seven characters wide.
std::string percent(const audio::synth::CharacterErrors& e);

/// Frames (AS2 to AS5 lines) sent, and those heard exactly.
struct FrameTally {
    std::size_t sent = 0;
    std::size_t exact = 0;

    double share() const { return sent ? double(exact) / double(sent) : 0; }
    FrameTally& operator+=(const FrameTally& o) {
        sent += o.sent;
        exact += o.exact;
        return *this;
    }
};

/// Counts the frames among `sent` that `heard` holds exactly. Both texts are compared as
/// characterErrors compares them (blanks removed, upper case) and aligned by the least edits;
/// a frame is heard exactly when every one of its characters is matched and nothing is
/// inserted inside it. Line breaks of the heard text do not matter, so a decoder that writes
/// no line ends is scored the same way.
FrameTally framesHeard(const std::vector<std::string>& sent, std::string_view heard);

} // namespace kestavo::bench
