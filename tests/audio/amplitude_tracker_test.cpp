// Tests of how much the carrier's power varies between the elements a search heard: near 1
// for a steady carrier, well over the fading threshold for one that fades, and 1 when too
// few elements were heard to tell.
#include "audio/keying/amplitude_tracker.h"
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/beacon_grammar.h"
#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

constexpr double kUnit = 30; // samples a unit at the baseband rate (20 WPM)

// `text` keyed in unit noise with the carrier's amplitude `level(sample)`, searched with
// that amplitude known; the spread of the powers of the elements heard.
template <typename Level> double spreadOf(const std::string& text, Level level, unsigned seed) {
    static const BeaconGrammar grammar;
    const std::vector<bool> on = keying(text, kUnit);
    Baseband y = withNoise(on, 0, seed);
    std::vector<float> amp(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        amp[i] = static_cast<float>(level(i));
        if (on[i])
            y[i] += std::polar(amp[i], 0.7f);
    }
    const std::vector<std::complex<double>> prefix = prefixSums(y);
    const CharacterModel model = buildCharacterModel(prefix, amp, {kUnit, 3.0});
    const std::vector<CharEvent> chars =
        GrammarSearch(model, grammar, static_cast<int>(y.size())).run().chars;
    return elementPowerSpread(prefix, model, chars);
}

TEST(ElementPowerSpread, TellsAFadingCarrierFromASteadyOne) {
    const std::string line = "AS51CA2139D4A32BAC";
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // 18 dB in a dot, steady: the elements' powers differ by their noise only.
        EXPECT_LT(spreadOf(
                      line, [](std::size_t) { return 1.5; }, seed),
                  1.6)
            << seed;
        // The same mean level fading by 20 dB and back twice a second.
        const auto fading = [](std::size_t i) {
            const double phase = 2 * std::numbers::pi * 2.0 * double(i) / kBasebandRate;
            return 1.5 * std::pow(10.0, -0.5 * (1 + std::sin(phase)));
        };
        EXPECT_GT(spreadOf(line, fading, seed), 4.0) << seed;
    }
}

TEST(ElementPowerSpread, TooFewElementsTellNothing) {
    // Four elements, the first at a tenth of the others' power.
    const auto firstWeak = [](std::size_t i) { return i < 560 ? 0.5 : 1.6; };
    EXPECT_DOUBLE_EQ(spreadOf("E EEE", firstWeak, 4), 1.0);
    EXPECT_DOUBLE_EQ(elementPowerSpread({}, CharacterModel{}, {}), 1.0);
}

} // namespace
