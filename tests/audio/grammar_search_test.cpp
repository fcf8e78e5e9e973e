// Tests of the beacon's grammar and of the search over it, reached directly: given the true
// timing and amplitude, a keyed baseband gives back its text, spaces and line starts; a
// character's confidence falls when its evidence is taken away; a line cut off by the end
// of the stretch still comes out.
#include "audio/keying/beacon_grammar.h"
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

// What the search hears in `y` at the true unit and amplitude: the text with a blank for each
// word space and a line feed before each line after the first.
struct Heard {
    std::string text;
    std::vector<CharEvent> chars;
};

Heard search(const Baseband& y, double unit, double amplitude) {
    static const BeaconGrammar grammar;
    const auto prefix = prefixSums(y);
    const std::vector<float> amp(y.size(), static_cast<float>(amplitude));
    const CharacterModel model = buildCharacterModel(prefix, amp, {unit, 3.0});
    const GrammarSearch s(model, grammar, static_cast<int>(y.size()));
    Heard h;
    h.chars = s.run().chars;
    s.rate(h.chars);
    for (std::size_t i = 0; i < h.chars.size(); ++i) {
        if (i > 0 && h.chars[i].lineStart)
            h.text += '\n';
        else if (h.chars[i].spaceBefore)
            h.text += ' ';
        h.text += kMorseCodes[h.chars[i].symbol].ch;
    }
    return h;
}

TEST(GrammarSearch, KeyedBasebandGivesItsTextSpacesAndLines) {
    struct Case {
        const char* sent;
        const char* heard;
    };
    const Case cases[] = {
        {"AS1 HELLO WORLD", "AS1 HELLO WORLD"},
        // A frame's blanks are word spaces in the air, but the grammar knows a frame holds
        // hex digits only where it allows a space.
        {"AS3 1 0 1 1 8C 0", "AS3 1 0 1 1 8C 0"},
        {"AS2 00 01 2A 0 0123 8F 0", "AS2 00 01 2A 0 0123 8F 0"},
    };
    for (const Case& c : cases) {
        const Heard h = search(keyText(c.sent, 30, 3.0, 11), 30, 3.0);
        EXPECT_EQ(h.text, c.heard);
        for (const CharEvent& ev : h.chars)
            EXPECT_GT(ev.confidence, 0.9f) << c.sent;
    }
}

TEST(GrammarSearch, TwoLinesAreTwoLineStarts) {
    Baseband y = keyText("AS3 1 0 1 1 8C 0", 30, 3.0, 12);
    const Baseband second = keyText("AS1 OK", 30, 3.0, 13);
    y.insert(y.end(), second.begin(), second.end());
    EXPECT_EQ(search(y, 30, 3.0).text, "AS3 1 0 1 1 8C 0\nAS1 OK");
}

TEST(GrammarSearch, ALineCutOffByTheStretchEndStillComesOut) {
    const std::vector<bool> on = keying("AS1 HELLO", 30, 3, 1.0);
    // Cut a unit after the last element: no room for the pause that ends a line.
    std::vector<bool> cut(on.begin(), on.end() - 470);
    EXPECT_EQ(search(withNoise(cut, 3.0, 14), 30, 3.0).text, "AS1 HELLO");
}

TEST(GrammarSearch, ACharacterTheEvidenceContradictsIsUnsure) {
    // Confidence weighs a character against the others the grammar allows at its place that
    // take about as long: the heard "A" (.-) is sure; "N" (-.), as long, put in its place is
    // not, since the "A" there beats it clearly.
    static const BeaconGrammar grammar;
    const Baseband y = keyText("AS1 HELLO", 30, 3.0, 15);
    const auto prefix = prefixSums(y);
    const std::vector<float> amp(y.size(), 3.0f);
    const CharacterModel model = buildCharacterModel(prefix, amp, {30.0, 3.0});
    const GrammarSearch s(model, grammar, static_cast<int>(y.size()));
    std::vector<CharEvent> chars = s.run().chars;
    ASSERT_FALSE(chars.empty());
    ASSERT_EQ(chars[0].symbol, morseIndex('A'));
    std::vector<CharEvent> swapped = chars;
    swapped[0].symbol = morseIndex('N');
    s.rate(chars);
    s.rate(swapped);
    EXPECT_GT(chars[0].confidence, 0.99f);
    EXPECT_LT(swapped[0].confidence, 0.01f);
}

TEST(GrammarSearch, SilenceAndNoiseGiveNoCharacters) {
    EXPECT_TRUE(search(Baseband(2000), 30, 3.0).chars.empty());
    EXPECT_TRUE(search(withNoise(std::vector<bool>(5000, false), 3.0, 16), 30, 3.0).chars.empty());
}

TEST(BeaconGrammar, FramesTakeExactlyTheirHexDigits) {
    const BeaconGrammar g;
    // Walk "AS" and each tag digit, then count hex steps until a complete state. A
    // character may lead to several states (a tag may also be heard as text without
    // one); the likeliest is the one the beacon means.
    const auto follow = [&g](int state, char c) {
        int next = -1;
        float best = -1e30f;
        for (const auto& step : g.steps(state))
            if (kMorseCodes[step.symbol].ch == c && step.logPrior > best) {
                best = step.logPrior;
                next = step.next;
            }
        return next;
    };
    const int as = follow(follow(BeaconGrammar::kIdle, 'A'), 'S');
    ASSERT_GE(as, 0);
    const std::pair<char, int> kinds[] = {{'2', 14}, {'3', 7}, {'4', 23}, {'5', 15}};
    for (const auto& [tag, digits] : kinds) {
        int state = follow(as, tag);
        ASSERT_GE(state, 0);
        for (int n = 0; n < digits; ++n) {
            EXPECT_FALSE(g.complete(state)) << tag << " after " << n;
            EXPECT_EQ(follow(state, 'G'), -1) << "no letter beyond F in a frame";
            state = follow(state, 'F');
            ASSERT_GE(state, 0);
        }
        EXPECT_TRUE(g.complete(state)) << tag;
        EXPECT_TRUE(g.steps(state).empty()) << "nothing after a full frame";
    }
    // "AS1" takes free text and may end anywhere.
    const int text = follow(as, '1');
    EXPECT_TRUE(g.complete(text));
    EXPECT_GE(follow(text, '?'), 0);
}

} // namespace
