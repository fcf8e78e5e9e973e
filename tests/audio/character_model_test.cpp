// Tests of the character model: templates laid out at the timing, the evidence of a piece
// rising with the key-down it covers and falling in the gaps, capped for strong signals so
// that a longer piece fully key-down still outweighs a shorter one, allowing for fades when
// asked, hearing a piece keyed throughout however far it has faded; and ln I0.
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/character_model.h"
#include "audio/keying/morse_table.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

TEST(CharacterModel, TemplatesFollowTheUnitAndTheDashWeight) {
    const Baseband y(1000);
    const std::vector<float> amp(y.size(), 1.0f);
    const CharacterModel m = buildCharacterModel(prefixSums(y), amp, {20.0, 3.4});
    // "K" is -.-: a dash of 3.4 units, a gap, a dot, a gap, a dash.
    const CharTemplate& k = m.templates[morseIndex('K')];
    ASSERT_EQ(k.elements.size(), 3u);
    EXPECT_EQ(k.elements[0].length, 68);
    EXPECT_EQ(k.elements[1].offset, 88);
    EXPECT_EQ(k.elements[1].length, 20);
    EXPECT_EQ(k.elements[2].offset, 128);
    EXPECT_DOUBLE_EQ(k.duration, 196);
    // Three pieces per dash, one per dot.
    EXPECT_EQ(k.pieces.size(), 7u);
    EXPECT_EQ(m.dashPiece, 23);
}

TEST(CharacterModel, EvidenceRisesOnKeyDownAndFallsOnKeyUp) {
    // A clean dash from sample 100 to 190 at amplitude 2.
    std::vector<bool> on(400, false);
    std::fill(on.begin() + 100, on.begin() + 190, true);
    const Baseband y = withNoise(on, 2.0, 3);
    const std::vector<float> amp(y.size(), 2.0f);
    const CharacterModel m = buildCharacterModel(prefixSums(y), amp, {30.0, 3.0});
    EXPECT_GT(m.dash[100], 20.0f);
    EXPECT_GT(m.dash[130], 20.0f);
    EXPECT_LT(m.dash[250], -20.0f);
    // Half on, half off: in between.
    EXPECT_LT(m.dash[175], m.dash[130]);
    EXPECT_GT(m.dash[175], m.dash[250]);
}

TEST(CharacterModel, StrongEvidenceIsCappedPerSample) {
    // A very strong carrier: a dash third (longer) fully key-down must still outweigh a dot
    // (shorter) fully key-down, or short dashes would fit a strong signal best.
    std::vector<bool> on(600, true);
    const Baseband y = withNoise(on, 40.0, 4);
    const std::vector<float> amp(y.size(), 40.0f);
    const CharacterModel m = buildCharacterModel(prefixSums(y), amp, {30.0, 3.3});
    ASSERT_GT(m.dashPiece, m.dotLength);
    EXPECT_GT(m.dash[200], m.dot[200]);
    // Capped: the evidence is that of a much weaker signal, not of a 40-fold amplitude.
    EXPECT_LT(m.dot[200], 100.0f);
}

TEST(CharacterModel, FadeTolerantEvidenceHearsAFadedPieceButNotTheGap) {
    // The amplitude around says 3, but the dash from sample 100 to 190 has faded to half of
    // it (still 18 dB over the noise in a dot).
    std::vector<bool> on(400, false);
    std::fill(on.begin() + 100, on.begin() + 190, true);
    const std::vector<float> amp(on.size(), 3.0f);
    const Timing t{30.0, 3.0};
    for (unsigned seed = 5; seed <= 7; ++seed) {
        const auto prefix = prefixSums(withNoise(on, 1.5, seed));
        const CharacterModel steady = buildCharacterModel(prefix, amp, t);
        const CharacterModel fading = buildCharacterModel(prefix, amp, t, Evidence::FadeTolerant);
        // Steady, half the amplitude is less like key-down than like key-up...
        EXPECT_LT(steady.dash[130], 0.0f) << seed;
        // ...allowing for fades, it is key-down.
        EXPECT_GT(fading.dash[130], 0.5f) << seed;
        // The gap stays key-up either way.
        EXPECT_LT(fading.dash[250], -2.0f) << seed;
        // A piece at the full amplitude loses only the prior weight of the fades.
        const auto full = prefixSums(withNoise(on, 3.0, seed));
        EXPECT_NEAR(buildCharacterModel(full, amp, t, Evidence::FadeTolerant).dash[130],
                    buildCharacterModel(full, amp, t).dash[130] + std::log(0.85f), 0.05f)
            << seed;
    }
}

TEST(CharacterModel, FadedEvidenceHearsAPieceKeyedThroughoutHoweverWeak) {
    // The amplitude around says 20 (far over the cap). A dot from 100 to 130 is heard in
    // full; a dot from 190 to 220 has faded by 20 dB, yet is 6 dB over the noise in every
    // sample; from 300 to 400 the noise alone is 12 dB stronger, as a fast AGC leaves it in
    // the gaps.
    std::vector<bool> on(600, false);
    std::fill(on.begin() + 100, on.begin() + 130, true);
    const std::vector<float> amp(on.size(), 20.0f);
    const Timing t{30.0, 3.0};
    for (unsigned seed = 8; seed <= 10; ++seed) {
        Baseband y = withNoise(on, 20.0, seed);
        const Baseband faded = withNoise(std::vector<bool>(on.size(), true), 2.0, seed + 100);
        std::copy(faded.begin() + 190, faded.begin() + 220, y.begin() + 190);
        for (int i = 300; i < 400; ++i)
            y[i] *= 4.0f;
        const auto prefix = prefixSums(y);
        const auto power = powerSums(y);
        const CharacterModel steady = buildCharacterModel(prefix, amp, t);
        const CharacterModel heard = buildCharacterModel(prefix, amp, t, Evidence::Faded, power);
        // Steady, the faded dot is key-up; heard as faded, key-down with half a full
        // piece's evidence.
        EXPECT_LT(steady.dot[190], 0.0f) << seed;
        EXPECT_GE(heard.dot[190], 15.0f) << seed;
        EXPECT_LT(heard.dot[190], heard.dot[100]) << seed;
        // A piece half over the full dot's edge, the raised noise and the quiet gap are
        // weighed as before.
        for (int s : {115, 85, 450})
            EXPECT_EQ(heard.dot[s], steady.dot[s]) << seed << " at " << s;
        for (int s = 300; s + 30 <= 400; ++s)
            ASSERT_EQ(heard.dot[s], steady.dot[s]) << seed << " at " << s;
        // Without the power sums there is nothing to weigh the thirds by.
        EXPECT_EQ(buildCharacterModel(prefix, amp, t, Evidence::Faded).dot[190], steady.dot[190]);
    }
}

TEST(CharacterModel, AnElementWithSlackIsHeardWhereItStartsALittleOff) {
    // A dot from sample 109 to 139 and a dash from 300 to 390, at a unit of 30: the dot
    // starts 0.3 units after sample 100, where a template puts it.
    std::vector<bool> on(600, false);
    std::fill(on.begin() + 109, on.begin() + 139, true);
    std::fill(on.begin() + 300, on.begin() + 390, true);
    const std::vector<float> amp(on.size(), 1.0f);
    const Timing t{30.0, 3.0};
    for (unsigned seed = 11; seed <= 13; ++seed) {
        const auto prefix = prefixSums(withNoise(on, 1.0, seed));
        const CharacterModel rigid = buildCharacterModel(prefix, amp, t);
        const CharacterModel loose = buildCharacterModel(prefix, amp, t, Evidence::Steady, {}, 0.4);
        // Rigid, an element's evidence is its pieces'.
        EXPECT_EQ(rigid.dotElement[100], rigid.dot[100]) << seed;
        EXPECT_FLOAT_EQ(rigid.dashElement[300], rigid.dash[300] + rigid.dash[330] + rigid.dash[360])
            << seed;
        // With slack the dot 0.3 units off is heard at the template's place, less the prior
        // of starting that far off (about 4 nats)...
        EXPECT_GT(loose.dotElement[100], rigid.dotElement[100] + 3) << seed;
        EXPECT_GT(loose.dotElement[100], rigid.dotElement[109] - 5) << seed;
        // ...never more than where it truly starts, and not where it is a unit off.
        EXPECT_LE(loose.dotElement[109], rigid.dotElement[109]) << seed;
        EXPECT_LT(loose.dotElement[79], 0.0f) << seed;
        EXPECT_LT(loose.dashElement[200], 0.0f) << seed;
    }
}

TEST(CharacterModel, ADotOffTheToneIsHeardAndNoiseStaysNoise) {
    // Dots at a unit of 40 from samples 100 and 300, the second turning 1.2 cycles over its
    // unit (15 Hz off at 15 WPM): on the tone alone it would sum to a sixth of its carrier.
    std::vector<bool> on(600, false);
    std::fill(on.begin() + 100, on.begin() + 140, true);
    std::fill(on.begin() + 300, on.begin() + 340, true);
    const std::vector<float> amp(on.size(), 1.0f);
    for (unsigned seed = 21; seed <= 23; ++seed) {
        Baseband y = withNoise(on, 1.0, seed);
        for (int i = 300; i < 340; ++i)
            y[i] += std::polar(1.0f, static_cast<float>(2 * std::numbers::pi * 1.2 * i / 40)) -
                    std::polar(1.0f, 0.7f);
        const CharacterModel m = buildCharacterModel(prefixSums(y), amp, {40.0, 3.0},
                                                     Evidence::Steady, {}, 0, nullptr, true);
        // Heard off the tone, less the prior of being that far off (about 5 nats).
        EXPECT_GT(m.dot[300], 15.0f) << seed;
        EXPECT_GT(m.dot[300], m.dot[100] - 10) << seed;
        // Key-up stays key-up, off the tone as on it.
        EXPECT_LT(m.dot[200], -10.0f) << seed;
        EXPECT_LT(m.dot[450], -10.0f) << seed;
    }
}

TEST(LogBesselI0, MatchesItsSeries) {
    for (double x : {0.0, 0.5, 2.0, 3.7, 3.8, 10.0, 50.0, 700.0}) {
        // I0(x) = sum (x/2)^(2k) / (k!)^2, summed in logs.
        double terms = 0;
        double logTerm = 0;
        double biggest = 0;
        std::vector<double> logs;
        for (int k = 0; k < 4000; ++k) {
            if (k > 0)
                logTerm += 2 * std::log(x / 2 + 1e-300) - 2 * std::log(double(k));
            logs.push_back(logTerm);
            biggest = std::max(biggest, logTerm);
        }
        for (double l : logs)
            terms += std::exp(l - biggest);
        const double expected = x == 0 ? 0 : biggest + std::log(terms);
        EXPECT_NEAR(logBesselI0(x), expected, 1e-6 * std::max(1.0, expected)) << x;
    }
}

} // namespace
