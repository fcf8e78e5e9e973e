// The beacon's grammar, built from the frame lengths the decode library knows.
#include "audio/keying/beacon_grammar.h"

#include "audio/keying/morse_table.h"
#include "decode/frame_decoder.h"

#include <cmath>

namespace kestavo::audio {

namespace {

// Log priors: a line nearly always begins with a tag. Text without one (a tag lost in a
// fade, or another station's call sign or message) is about one line in three thousand:
// likely enough that a clearly heard plain line comes out as sent, rather than with a tag
// read into the noise before it, unlikely enough that a beacon line with a damaged
// character still takes the grammar's help.
constexpr float kTaggedLine = -1.0f;
constexpr float kUntaggedLine = -8.0f;
constexpr float kTagBroken = -15.0f;

} // namespace

int BeaconGrammar::addState(bool complete, bool space) {
    states_.push_back({{}, complete, space});
    return static_cast<int>(states_.size()) - 1;
}

BeaconGrammar::BeaconGrammar() {
    const float freeChar = -std::log(static_cast<float>(kMorseCount));
    const float hexChar = -std::log(static_cast<float>(kHexCount));

    const int idle = addState(false, false);
    const int a = addState(false, false);
    const int as = addState(false, false);
    const int freeText = addState(true, true);
    const int untagged = addState(true, true);

    const auto add = [this](int from, int symbol, int to, float prior) {
        states_[from].steps.push_back({symbol, to, prior});
    };
    const auto addFree = [&](int from, int to, float extra) {
        for (int s = 0; s < kMorseCount; ++s)
            add(from, s, to, freeChar + extra);
    };

    add(idle, morseIndex('A'), a, kTaggedLine);
    addFree(idle, untagged, kUntaggedLine);
    add(a, morseIndex('S'), as, 0);
    addFree(a, untagged, kTagBroken);
    addFree(as, untagged, kTagBroken);
    add(as, morseIndex('1'), freeText, -std::log(5.0f));
    addFree(freeText, freeText, 0);
    addFree(untagged, untagged, 0);

    for (int k = 0; k < 4; ++k) {
        const auto group = static_cast<ChannelGroup>(k);
        const int digits = frameLength(group) - 3;
        int prev = addState(false, true);
        add(as, morseIndex(static_cast<char>('2' + k)), prev, -std::log(5.0f));
        for (int n = 1; n <= digits; ++n) {
            const int next = addState(n == digits, n != digits);
            for (int s = 0; s < kHexCount; ++s)
                add(prev, s, next, hexChar);
            prev = next;
        }
    }
}

} // namespace kestavo::audio
