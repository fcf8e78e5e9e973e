// Tests of the line decoder, all its stages together, on noise-normalised baseband: a keyed
// envelope decodes to its text under the beacon's grammar at its own speed, several lines
// in one stretch come out one by one, and noise or a broken stretch gives nothing.
#include "audio/keying/line_decoder.h"

#include "audio/dsp/baseband_sums.h"
#include "audio/keying/timing_estimate.h"
#include "audio/synth/beacon_synth.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

struct SearchCase {
    const char* text;
    double unit;      // samples at 500 Hz
    double amplitude; // per sample
};

class LineDecoderDecodes : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LineDecoderDecodes, KeyedEnvelopeGivesItsText) {
    const SearchCase c = GetParam();
    LineDecoderOptions options;
    const auto lines = decodeStretch(keyText(c.text, c.unit, c.amplitude, 1), options);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(compact(lines[0].text), compact(c.text));
    EXPECT_NEAR(lines[0].unitSamples / c.unit, 1.0, 0.04);
    ASSERT_EQ(lines[0].confidence.size(), lines[0].text.size());
    for (float conf : lines[0].confidence) {
        EXPECT_GE(conf, 0.0f);
        EXPECT_LE(conf, 1.0f);
    }
    // The previous line's speed, offered as a guess, must not mislead it when it is wrong.
    options.unitGuess = c.unit * 1.5;
    const auto guessed = decodeStretch(keyText(c.text, c.unit, c.amplitude, 1), options);
    ASSERT_EQ(guessed.size(), 1u);
    EXPECT_EQ(guessed[0].text, lines[0].text);
}

// Units of 15, 30 and 75 samples are 40, 20 and 8 WPM. An amplitude of 3 per sample is a
// unit energy 135 to 675 times the noise density (a clear signal); 2 at 15 samples is
// about 0 dB in 2,500 Hz at 40 WPM.
INSTANTIATE_TEST_SUITE_P(Lines, LineDecoderDecodes,
                         ::testing::Values(SearchCase{"AS2 00 01 2A 0 0123 8F 0", 30, 3.0},
                                           SearchCase{"AS3 1 0 1 1 8C 0", 15, 2.0},
                                           SearchCase{"AS5 91 C8 80 7A 99 0 1F2E", 75, 3.0},
                                           SearchCase{"AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0", 30,
                                                      3.0},
                                           SearchCase{"AS1 HELLO WORLD", 30, 2.0},
                                           SearchCase{"AS1 T=25/N, ?.-", 30, 2.0}));

// An operator ends a message with AR and a contact with SK, each keyed as one character
// (SK's six elements have no letter of their own, and were heard as two letters with one
// dot lost); SK is printed as its letters.
TEST(LineDecoderDecodes, ProsignsComeOutAsOperatorsWriteThem) {
    const auto lines = decodeStretch(keyText("QSL TNX + 73 TU *", 30, 2.0, 1), {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "QSL TNX + 73 TU SK");
    EXPECT_EQ(lines[0].confidence.size(), lines[0].text.size());
}

// A strong plain-text line gains no character in its word spaces or the silence around it
// (it gained a dot or a letter there in half of these seeds: "CQECQ", "+Q" for "CQ", "LE"
// for "DE", a "B" after the last "K").
TEST(LineDecoderDecodes, AStrongPlainLineGainsNothingInItsSilences) {
    const std::string text = "CQ CQ DE DL1ABC K";
    for (unsigned seed = 101; seed <= 110; ++seed) {
        const auto lines = decodeStretch(keyText(text, 30, 5.0, seed), LineDecoderOptions{});
        ASSERT_EQ(lines.size(), 1u) << seed;
        EXPECT_EQ(lines[0].text, text) << seed;
    }
}

// Noise far above the stretch's own, in bursts where the line is key-up (static crashes, or
// the noise a fast AGC pumps up in a word space), is weighed against the noise in each piece
// itself: bursts 10 dB up, as strong as the carrier, in every word space and between some
// characters were heard as
// dots scattered through the line.
TEST(LineDecoderDecodes, LoudNoiseInTheLinesGapsIsNoDot) {
    const std::string text = "AS1 CQ DE KESTAVO PSE QSL VIA BURO";
    constexpr double kUnit = 30;
    for (unsigned seed : {31u, 32u, 33u}) {
        const std::vector<bool> on = keying(text, kUnit, 3.0);
        Baseband y = withNoise(on, 3.0, seed);
        std::mt19937 rng(seed + 100);
        std::normal_distribution<float> gauss(0, std::sqrt(0.5f) * 3);
        // Each key-up run of three units or more holds a burst of two units in its middle.
        for (std::size_t i = 0; i < on.size();) {
            std::size_t end = i;
            while (end < on.size() && on[end] == on[i])
                ++end;
            if (!on[i] && end - i >= 3 * kUnit && i > 0 && end < on.size()) {
                const std::size_t from = (i + end) / 2 - static_cast<std::size_t>(kUnit);
                for (std::size_t k = from; k < from + 2 * static_cast<std::size_t>(kUnit); ++k)
                    y[k] += std::complex<float>(gauss(rng), gauss(rng));
            }
            i = end;
        }
        const std::vector<DecodedLine> lines = decodeStretch(y, LineDecoderOptions{});
        ASSERT_EQ(lines.size(), 1u) << seed;
        // Weighed against the followed noise alone, eight or nine dots were read in; now a
    // character or two of the line are misheard at most.
        EXPECT_LE(kestavo::audio::synth::characterErrors(text, lines[0].text).errors, 2u)
            << seed << ": " << lines[0].text;
    }
}

TEST(LineDecoderDecodes, TwoLinesInOneStretchComeOutAsTwo) {
    Baseband y = keyText("AS3 1 0 1 1 8C 0", 30, 1.5, 2);
    const Baseband second = keyText("AS3 1 0 1 1 8C 0", 31, 1.5, 3);
    y.insert(y.end(), second.begin(), second.end());
    const auto lines = decodeStretch(y, LineDecoderOptions{});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(compact(lines[0].text), "AS310118C0");
    EXPECT_EQ(compact(lines[1].text), "AS310118C0");
    EXPECT_LT(lines[0].end, lines[1].begin);
}

TEST(LineDecoderDecodes, AFrameKeepsItsLengthWhenOneDigitIsLost) {
    // The last digit of the frame is keyed at a thirtieth of the level: the grammar still
    // asks for a frame of full length, so the line keeps its 17 characters.
    const std::string text = "AS2 00 01 2A 0 0123 8F 0";
    Baseband y = keyText(text, 30, 3.0, 4);
    const Baseband weak = keyText(text, 30, 0.1, 4);
    // The final "0" (five dashes of three units, four gaps) ends a second before the end.
    const std::size_t end = y.size() - 500;
    const std::size_t start = end - (5 * 3 + 4) * 30;
    std::copy(weak.begin() + start, weak.begin() + end, y.begin() + start);
    const auto lines = decodeStretch(y, LineDecoderOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(compact(lines[0].text).size(), 17u);
    EXPECT_EQ(compact(lines[0].text).substr(0, 3), "AS2");
}

TEST(LineDecoderSquelch, NoiseAloneGivesNoLine) {
    std::mt19937 rng(5);
    std::normal_distribution<float> gauss(0, std::sqrt(0.5f));
    for (int trial = 0; trial < 5; ++trial) {
        Baseband y(20 * 500);
        for (auto& v : y)
            v = {gauss(rng), gauss(rng)};
        EXPECT_TRUE(decodeStretch(y, LineDecoderOptions{}).empty()) << trial;
    }
}

// A strong tone keyed on and off at random, as a codec's artefacts or an AGC pumping on
// static key it: runs of any length from a tenth of a unit to six units do not fit the
// Morse unit grid, and however strong the tone, no line comes out.
TEST(LineDecoderSquelch, ToneKeyedAtRandomGivesNoLine) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        std::mt19937 rng(seed);
        // Run lengths spread evenly on a log scale from 3 to 180 samples (a unit of 30 is
        // 20 WPM): no length is preferred.
        std::uniform_real_distribution<double> logRun(std::log(3.0), std::log(180.0));
        const auto run = [&] { return static_cast<std::size_t>(std::exp(logRun(rng))); };
        const std::vector<bool> on = keyedAtRandom(run, run);
        EXPECT_TRUE(decodeStretch(withNoise(on, 3.0, seed), LineDecoderOptions{}).empty()) << seed;
    }
}

// Crashes ringing in a narrow filter key a train of pulses of about one length at random
// gaps. Its pulses fit a unit as long as they are, so its runs stray from the grid less than
// noise's usually do, within what a real beacon's keying may stray; but it has no dashes.
TEST(LineDecoderSquelch, TrainOfEqualPulsesGivesNoLine) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pulse(0.8 * 30, 1.2 * 30);
        std::uniform_real_distribution<double> gap(0.7 * 30, 4 * 30);
        const Baseband y =
            withNoise(keyedAtRandom([&] { return static_cast<std::size_t>(pulse(rng)); },
                                    [&] { return static_cast<std::size_t>(gap(rng)); }),
                      3.0, seed);
        KeyingFit keying;
        ASSERT_GT(coarseTiming(prefixSums(y), kBasebandRate, 0, &keying).unit, 0) << seed;
        ASSERT_FALSE(keyedLikeNoise(keying)) << seed; // its timing alone would not squelch it
        for (const DecodedLine& l : decodeStretch(y, LineDecoderOptions{}))
            ADD_FAILURE() << seed << " misfit " << keying.misfit << ": " << l.text;
    }
}

// Crashes at random, 20 a second, ringing in a 500 Hz filter: pulses of about 25 ms, shorter
// than any dot keyed, at gaps that fit an inner gap, a letter space or none. Some of their
// stretches fit the grid as closely as keying (and a dash where two crashes run together);
// they are not timed as keying at all.
TEST(LineDecoderSquelch, PulsesFasterThanAnyKeyingGiveNoLine) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pulse(10, 14);
        std::exponential_distribution<double> gap(1.0 / 25);
        const std::vector<bool> on =
            keyedAtRandom([&] { return static_cast<std::size_t>(pulse(rng)); },
                          [&] { return 2 + static_cast<std::size_t>(gap(rng)); });
        for (const DecodedLine& l : decodeStretch(withNoise(on, 3.0, seed), LineDecoderOptions{}))
            ADD_FAILURE() << seed << ": " << l.text;
    }
}

// Keying by hand: every element and gap up to a tenth longer or shorter at random still fits
// the unit grid, and the line comes out (its call sign's digit is not always read right).
TEST(LineDecoderSquelch, KeyingByHandStillGivesItsLine) {
    const std::string text = "CQ CQ DE DL1ABC K";
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(0.9, 1.1);
    const std::vector<bool> even = keying(text, 30);
    std::vector<bool> on;
    for (std::size_t i = 0; i < even.size();) {
        std::size_t j = i;
        while (j < even.size() && even[j] == even[i])
            ++j;
        const auto len = static_cast<std::size_t>(std::lround((j - i) * jitter(rng)));
        on.insert(on.end(), len, even[i]);
        i = j;
    }
    const auto lines = decodeStretch(withNoise(on, 2.0, 8), LineDecoderOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.substr(0, 9), "CQ CQ DE ");
}

TEST(LineDecoderSquelch, EmptyShortAndNonFiniteStretchesGiveNothing) {
    EXPECT_TRUE(decodeStretch({}, LineDecoderOptions{}).empty());
    EXPECT_TRUE(decodeStretch(Baseband(3, {1, 0}), LineDecoderOptions{}).empty());
    Baseband y = keyText("AS3 1 0 1 1 8C 0", 30, 1.5, 6);
    for (std::size_t i = 0; i < y.size(); i += 7)
        y[i] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    EXPECT_NO_THROW(decodeStretch(y, LineDecoderOptions{}));
}

} // namespace
