// Tests of the squelch: a line passes only with enough characters, a carrier clearly over
// the noise and characters that clearly beat key-up; on noise alone the best path's lines
// are all squelched, while a clear line passes with its text, blanks and confidences.
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/amplitude_tracker.h"
#include "audio/keying/beacon_grammar.h"
#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"
#include "audio/keying/line_squelch.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

TEST(LineSquelch, PassesOnlyWhatBeatsNoiseClearly) {
    struct Case {
        std::size_t chars;
        double unitSnr;
        double charScore;
        bool passes;
    };
    const Case cases[] = {
        {10, 20, 10, true},   {2, 3.0, 2.0, true},  {1, 20, 10, false},
        {10, 2.9, 10, false}, {10, 20, 1.9, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        LineCandidate line;
        line.last = c.chars;
        line.meanUnitSnr = c.unitSnr;
        line.meanCharScore = c.charScore;
        EXPECT_EQ(passesSquelch(line, {0.05, 100}), c.passes)
            << c.chars << " " << c.unitSnr << " " << c.charScore;
    }
}

// The path and model the search gives for `y` at 30 samples a unit, with the amplitude
// taken as `amplitude`, or blind (as the decoder first takes it) when that is negative.
struct Searched {
    CharacterModel model;
    std::vector<CharEvent> chars;
    std::vector<float> amp;
    KeyingFit keying;
};

Searched searched(const Baseband& y, double amplitude) {
    static const BeaconGrammar grammar;
    Searched s;
    if (amplitude < 0)
        s.amp = blindAmplitude(prefixSums(y), 30, 125);
    else
        s.amp.assign(y.size(), static_cast<float>(amplitude));
    s.model = buildCharacterModel(prefixSums(y), s.amp, {30.0, 3.0});
    coarseTiming(prefixSums(y), kBasebandRate, 0, &s.keying);
    const GrammarSearch search(s.model, grammar, static_cast<int>(y.size()));
    s.chars = search.run().chars;
    search.rate(s.chars);
    return s;
}

// A line nearly without dashes (E, I, S, H, 5 and a stray T) is what a train of equal
// pulses is heard as: it passes only from a stretch keyed as closely to the grid as keying
// heard well. A line of text or a frame, even one of zeros, needs only the timing squelch's
// fit.
TEST(LineSquelch, ALineNearlyWithoutDashesNeedsKeyingHeardWell) {
    struct Case {
        double dashShare;
        double misfit;
        bool passes;
    };
    const Case cases[] = {
        {0.35, 0.25, true}, {0.20, 0.25, true},  {1.0, 0.25, true},  {0.0, 0.10, true},
        {0.05, 0.15, true}, {0.15, 0.16, false}, {0.0, 0.22, false}, {0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        LineCandidate line;
        line.last = 6;
        line.meanUnitSnr = 20;
        line.meanCharScore = 10;
        line.dashShare = c.dashShare;
        EXPECT_EQ(passesSquelch(line, {c.misfit, 100}), c.passes) << c.dashShare << " " << c.misfit;
    }
}

// Keying is told from noise by how closely its runs fit the Morse grid, and a stretch of few
// runs must fit closer: a short burst of a codec's artefacts fitted a grid of its own as
// closely as a long stretch of weak keying does.
TEST(KeyingSquelch, FewRunsMustFitCloser) {
    struct Case {
        double misfit;
        int runs;
        bool noise;
    };
    const Case cases[] = {
        {0.273, 10, true},  {0.19, 10, false},  {0.23, 40, false}, {0.273, 40, true},
        {0.27, 600, false}, {0.28, 600, true},  {0.0, 4, false},   {0.45, 600, true},
        {0.0, 0, true},     {0.223, 44, false}, {0.15, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyedLikeNoise({c.misfit, c.runs}), c.noise) << c.misfit << " " << c.runs;
    for (int runs = 4; runs < 2000; runs *= 2)
        EXPECT_LT(keyingLimit(runs), keyingLimit(2 * runs)) << runs;
}

// A stretch is searched only when its hard decisions fit a speed and the Morse grid closer
// than noise's; otherwise the squelch says why not.
TEST(KeyingSquelch, AStretchIsSearchedOnlyWhenKeyedLikeMorse) {
    const struct {
        double unit;
        KeyingFit fit;
        std::optional<StretchVerdict> verdict;
    } cases[] = {
        {0, {0.5, 0, 0}, StretchVerdict::NothingAboveNoise},
        {0, {0.5, 0, 12}, StretchVerdict::NoSpeed},
        {30, {0.3, 40, 20}, StretchVerdict::KeyedLikeNoise},
        {30, {0.0, 0, 0}, StretchVerdict::KeyedLikeNoise},
        {30, {0.05, 40, 20}, std::nullopt},
        {30, {0.19, 10, 5}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stretchSquelch({c.unit, 3.0}, c.fit), c.verdict)
            << c.unit << " " << c.fit.misfit << " " << c.fit.runs << " " << c.fit.keyDownRuns;
}

// Runs of random lengths are what noise's hard decisions give: of stretches of ten key-down
// runs and their gaps, timed at the unit they fit best, about one in a thousand is taken for
// keying; the limit allows one in 740 for runs independent of each other.
TEST(KeyingSquelch, RunsOfRandomLengthAreRarelyTakenForKeying) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> logRun(std::log(3.0), std::log(300.0));
    const int stretches = 4000;
    int keyed = 0;
    for (int k = 0; k < stretches; ++k) {
        KeyRuns runs;
        for (int i = 0; i < 10; ++i) {
            runs.on.push_back(static_cast<int>(std::exp(logRun(rng))));
            runs.off.push_back(static_cast<int>(std::exp(logRun(rng))));
        }
        double cost = 0;
        const Timing t = estimateTiming(runs, 500, 0, &cost);
        keyed += !keyedLikeNoise(keyingFit(runs, t.unit));
    }
    EXPECT_LE(keyed, stretches / 400);
}

TEST(LineSquelch, NoiseOnlyScoresAreSquelched) {
    // With the amplitude taken blind, as the decoder first takes it, the search finds a few
    // characters in noise now and then; the squelch must drop every line they make.
    std::size_t found = 0;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const Baseband y = withNoise(std::vector<bool>(20 * 500, false), 0, seed);
        const Searched s = searched(y, -1);
        found += s.chars.size();
        std::vector<std::pair<long, long>> spans;
        EXPECT_TRUE(
            squelchedLines(s.chars, s.model, s.amp, int(y.size()), s.keying, &spans).empty())
            << seed;
        for (const LineCandidate& c : lineCandidates(s.chars, s.model, s.amp, int(y.size())))
            EXPECT_FALSE(passesSquelch(c, s.keying)) << seed;
    }
    EXPECT_GT(found, 0u) << "the search found nothing to squelch";
}

TEST(LineSquelch, AClearLineComesOutWithItsBlanksAndPlace) {
    const Baseband y = keyText("AS1 HI THERE", 30, 3.0, 9);
    const Searched s = searched(y, 3.0);
    std::vector<std::pair<long, long>> spans;
    const auto lines = squelchedLines(s.chars, s.model, s.amp, int(y.size()), s.keying, &spans);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "AS1 HI THERE");
    EXPECT_EQ(lines[0].confidence.size(), lines[0].text.size());
    EXPECT_NEAR(lines[0].begin, 500, 8);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], std::make_pair(lines[0].begin, lines[0].end));
}

} // namespace
