// Tests of the timing measured on the elements heard: a weak line searched a few percent
// off its unit and a few tenths off its dash is timed again within about a percent and a
// few hundredths, a character heard wrong does not pull the fit, and too few
// characters of two or more elements leave the search's timing as it was.
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/beacon_grammar.h"
#include "audio/keying/character_model.h"
#include "audio/keying/element_timing.h"
#include "audio/keying/grammar_search.h"
#include "audio/keying/morse_table.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

const std::string kLine = "AS51CA2139D4A32BAC";

// A dot's energy over the noise density: 30 WPM at about -8 dB, where a weak line's
// characters are still mostly heard.
constexpr double kDotSnr = 16;

struct Heard {
    std::vector<std::complex<double>> prefix;
    CharacterModel model;
    std::vector<CharEvent> chars;
};

// kLine keyed at `unit` and `weight` in unit noise, searched at the timing `searched`.
Heard heardAt(double unit, double weight, Timing searched, unsigned seed) {
    static const BeaconGrammar grammar;
    const double a = std::sqrt(kDotSnr / unit);
    const Baseband y = withNoise(keying(kLine, unit, weight), a, seed);
    Heard h;
    h.prefix = prefixSums(y);
    const std::vector<float> amp(y.size(), static_cast<float>(a));
    h.model = buildCharacterModel(h.prefix, amp, searched);
    h.chars = GrammarSearch(h.model, grammar, static_cast<int>(y.size())).run().chars;
    return h;
}

TEST(TimingFromElements, FindsTheUnitAndDashWeightASearchMissed) {
    struct Case {
        double unit, weight; // as keyed
        double searchedUnit, searchedWeight;
    };
    const Case cases[] = {
        {20, 3.3, 20.8, 3.0}, // 30 WPM heavy dashes, searched 4 % slow and light
        {50, 2.7, 48.5, 3.0}, // 12 WPM light dashes, searched 3 % fast and heavy
        {30, 3.0, 30.0, 3.0}, // 20 WPM searched as keyed: stays
        {30, 3.0, 30.9, 2.8}, // the ridge where a long unit's light dashes end as the keyed ones
    };
    for (const Case& c : cases)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const Heard h = heardAt(c.unit, c.weight, {c.searchedUnit, c.searchedWeight}, seed);
            const Timing t = timingFromElements(h.prefix, h.model, h.chars);
            // One line's elements at this strength place the unit to about a percent.
            EXPECT_NEAR(t.unit / c.unit, 1.0, 0.015) << c.unit << " seed " << seed;
            EXPECT_NEAR(t.weight, c.weight, 0.08) << c.unit << " seed " << seed;
        }
}

TEST(TimingFromElements, ACharacterHeardWrongDoesNotPullTheFit) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        Heard h = heardAt(20, 3.0, {20.6, 2.85}, seed);
        // Every "1" (.----) taken for a "6" (-....) where it stood: its places fit no timing.
        for (CharEvent& ev : h.chars)
            if (ev.symbol == morseIndex('1'))
                ev.symbol = morseIndex('6');
        const Timing t = timingFromElements(h.prefix, h.model, h.chars);
        EXPECT_NEAR(t.unit / 20, 1.0, 0.01) << seed;
        EXPECT_NEAR(t.weight, 3.0, 0.08) << seed;
    }
}

TEST(TimingFromElements, TooFewCharactersLeaveTheTimingAsItWas) {
    const Heard h = heardAt(20, 3.0, {20.8, 2.8}, 1);
    const auto unchanged = [&h](const std::vector<CharEvent>& chars) {
        const Timing t = timingFromElements(h.prefix, h.model, chars);
        return t.unit == h.model.timing.unit && t.weight == h.model.timing.weight;
    };
    EXPECT_TRUE(unchanged({}));
    // Five characters of two or more elements, and any number of one element: too few.
    std::vector<CharEvent> few;
    int multi = 0;
    for (const CharEvent& ev : h.chars) {
        const bool single = kMorseCodes[ev.symbol].elements.size() < 2;
        if (single || multi < 5) {
            few.push_back(ev);
            multi += single ? 0 : 1;
        }
    }
    ASSERT_EQ(multi, 5);
    EXPECT_TRUE(unchanged(few));
    EXPECT_FALSE(unchanged(h.chars));
}

} // namespace
