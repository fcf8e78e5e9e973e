// Tests of the carrier's phase told by the elements heard: it points along the carrier and
// grows with the samples that tell it up to the phase's wander, a piece's own samples never
// tell it (else noise would confirm itself), elements heard in noise alone tell little, and
// a piece weighed against it hears a carrier along the phase as surer key-down and a carrier
// against it, or noise, as less.
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/carrier_phase.h"
#include "audio/keying/character_model.h"
#include "audio/keying/morse_table.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

constexpr double kUnit = 20;
constexpr float kPhase = 0.7f;

// One "5" (five dots) from sample 100 at amplitude `a`, heard as such.
struct Five {
    std::vector<bool> on = std::vector<bool>(600, false);
    CharacterModel model;
    std::vector<CharEvent> chars;
    Five() {
        for (int d = 0; d < 5; ++d)
            std::fill(on.begin() + 100 + 40 * d, on.begin() + 120 + 40 * d, true);
        const Baseband silent(on.size());
        model = buildCharacterModel(prefixSums(silent), std::vector<float>(on.size(), 1.0f),
                                    {kUnit, 3.0});
        chars.push_back({morseIndex('5'), 0, static_cast<int>(100 / (kUnit / kFramesPerUnit)),
                         false, true, 0, 0});
    }
};

TEST(PhaseReference, PointsAlongTheCarrierAndLeavesThePieceOut) {
    const Five five;
    Baseband y(five.on.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = five.on[i] ? std::polar(1.0f, kPhase) : 0.0f;
    const std::vector<std::complex<double>> prefix = prefixSums(y);
    const PhaseReference wide(prefix, five.model, five.chars, 100);
    // The middle dot's phase, told by the other four (80 samples) and not by itself.
    const std::complex<double> told = wide.prior(180, 20);
    EXPECT_NEAR(std::arg(told), kPhase, 1e-6);
    const double sure = 2 * 80.0;
    EXPECT_LT(std::abs(told), sure);
    EXPECT_GT(std::abs(told), 0.2 * sure);
    // Told by one dot a gap away only, then by none.
    const PhaseReference near(prefix, five.model, five.chars, 25);
    EXPECT_LT(std::abs(near.prior(180, 20)), std::abs(told));
    EXPECT_GT(std::abs(near.prior(180, 20)), 0.0);
    EXPECT_EQ(PhaseReference(prefix, five.model, five.chars, 15).prior(180, 20), 0.0);
    EXPECT_TRUE(PhaseReference().empty());
    EXPECT_EQ(PhaseReference().prior(180, 20), 0.0);
}

TEST(PhaseReference, ElementsHeardInNoiseTellLittle) {
    // The same five dots' places, in noise alone and with a weak carrier (a dot 12 dB over
    // the noise density): noise adds up to little whatever its power, the carrier to much.
    const Five five;
    double noise = 0, carrier = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const auto told = [&five](const Baseband& y) {
            return std::abs(
                PhaseReference(prefixSums(y), five.model, five.chars, 100).prior(180, 20));
        };
        noise += told(withNoise(five.on, 0, seed)) / 8;
        carrier += told(withNoise(five.on, 0.9, seed)) / 8;
    }
    EXPECT_LT(noise, 3);
    EXPECT_GT(carrier, 25);
}

TEST(PhaseReference, PiecesAreWeighedAgainstThePhaseTold) {
    const Five five;
    constexpr float a = 0.9f; // a dot 12 dB over the noise density
    // The five dots along kPhase, and a carrier against it in the gap after them.
    std::vector<bool> against(five.on.size(), false);
    std::fill(against.begin() + 300, against.begin() + 320, true);
    Baseband y = withNoise(five.on, a, 5, kPhase);
    for (std::size_t i = 0; i < y.size(); ++i)
        if (against[i])
            y[i] += std::polar(a, kPhase + static_cast<float>(std::numbers::pi));
    const std::vector<std::complex<double>> prefix = prefixSums(y);
    const std::vector<float> amp(y.size(), a);
    const PhaseReference phase(prefix, five.model, five.chars, 50);
    const CharacterModel unknown = buildCharacterModel(prefix, amp, {kUnit, 3.0});
    const CharacterModel told =
        buildCharacterModel(prefix, amp, {kUnit, 3.0}, Evidence::Steady, {}, 0, &phase);
    // A dot along the phase: surer. The carrier against it: far less sure, below key-up.
    EXPECT_GT(told.dot[180], unknown.dot[180]);
    EXPECT_LT(told.dot[300], unknown.dot[300] - 10);
    EXPECT_LT(told.dot[300], 0);
    // Noise in the gaps between the dots: on the whole heard as more surely key-up.
    double gapsUnknown = 0, gapsTold = 0;
    for (int d = 0; d < 4; ++d) {
        gapsUnknown += unknown.dot[120 + 40 * d];
        gapsTold += told.dot[120 + 40 * d];
    }
    EXPECT_LT(gapsTold, gapsUnknown);
    // Far from the heard elements nothing is told: the evidence is as without.
    EXPECT_FLOAT_EQ(told.dot[520], unknown.dot[520]);
}

TEST(PhaseReference, ElementsFreeToMoveKeepThePhaseTold) {
    // As above, with each element free to start 0.4 units either side: the elements'
    // evidence is built on the pieces weighed against the phase, not on their magnitude.
    const Five five;
    constexpr float a = 0.9f;
    Baseband y = withNoise(five.on, a, 5, kPhase);
    for (std::size_t i = 300; i < 320; ++i)
        y[i] += std::polar(a, kPhase + static_cast<float>(std::numbers::pi));
    const std::vector<std::complex<double>> prefix = prefixSums(y);
    const std::vector<float> amp(y.size(), a);
    const PhaseReference phase(prefix, five.model, five.chars, 50);
    for (const double slack : {0.0, 0.4}) {
        SCOPED_TRACE(slack);
        const CharacterModel unknown =
            buildCharacterModel(prefix, amp, {kUnit, 3.0}, Evidence::Steady, {}, slack);
        const CharacterModel told =
            buildCharacterModel(prefix, amp, {kUnit, 3.0}, Evidence::Steady, {}, slack, &phase);
        EXPECT_GT(told.dotElement[180], unknown.dotElement[180]);
        EXPECT_LT(told.dotElement[300], unknown.dotElement[300] - 5);
        EXPECT_LT(told.dotElement[300], 0);
        EXPECT_FLOAT_EQ(told.dotElement[520], unknown.dotElement[520]);
    }
}

} // namespace
