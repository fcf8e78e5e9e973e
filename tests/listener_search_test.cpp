// Tests of the line search on noise-normalised baseband: a keyed envelope decodes to its
// text under the beacon's grammar, the speed comes out, and noise gives nothing.
#include "audio/beacon_grammar.h"
#include "audio/line_decoder.h"
#include "audio/morse_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using Baseband = std::vector<std::complex<float>>;

constexpr double kRate = 500;

// Keys text at `unit` samples per unit with carrier amplitude `amplitude` per sample and
// adds complex noise of unit variance; a second of silence before and after.
Baseband keyText(const std::string& text, double unit, double amplitude, unsigned seed,
                 double phase = 0.7) {
    std::vector<bool> on;
    const auto add = [&on](double units, double u, bool key) {
        const auto n = static_cast<std::size_t>(std::lround(units * u));
        on.insert(on.end(), n, key);
    };
    add(kRate / unit, unit, false);
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            add(4, unit, false);
            continue;
        }
        if (!first)
            add(3, unit, false);
        first = false;
        const std::string_view code = kMorseCodes[morseIndex(c)].elements;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i > 0)
                add(1, unit, false);
            add(code[i] == '.' ? 1 : 3, unit, true);
        }
    }
    add(kRate / unit, unit, false);
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0, std::sqrt(0.5f));
    const std::complex<float> carrier =
        std::polar(static_cast<float>(amplitude), static_cast<float>(phase));
    Baseband y(on.size());
    for (std::size_t i = 0; i < on.size(); ++i)
        y[i] = (on[i] ? carrier : 0.0f) + std::complex<float>(gauss(rng), gauss(rng));
    return y;
}

std::string compact(std::string s) {
    std::erase(s, ' ');
    return s;
}

struct SearchCase {
    const char* text;
    double unit;      // samples at 500 Hz
    double amplitude; // per sample
};

class SearchDecodes : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchDecodes, KeyedEnvelopeGivesItsText) {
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
INSTANTIATE_TEST_SUITE_P(Lines, SearchDecodes,
                         ::testing::Values(SearchCase{"AS2 00 01 2A 0 0123 8F 0", 30, 3.0},
                                           SearchCase{"AS3 1 0 1 1 8C 0", 15, 2.0},
                                           SearchCase{"AS5 91 C8 80 7A 99 0 1F2E", 75, 3.0},
                                           SearchCase{"AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0", 30,
                                                      3.0},
                                           SearchCase{"AS1 HELLO WORLD", 30, 2.0},
                                           SearchCase{"AS1 T=25/N, ?.-", 30, 2.0}));

TEST(SearchDecodes, TwoLinesInOneStretchComeOutAsTwo) {
    Baseband y = keyText("AS3 1 0 1 1 8C 0", 30, 1.5, 2);
    const Baseband second = keyText("AS3 1 0 1 1 8C 0", 31, 1.5, 3);
    y.insert(y.end(), second.begin(), second.end());
    const auto lines = decodeStretch(y, LineDecoderOptions{});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(compact(lines[0].text), "AS310118C0");
    EXPECT_EQ(compact(lines[1].text), "AS310118C0");
    EXPECT_LT(lines[0].end, lines[1].begin);
}

TEST(SearchDecodes, AFrameKeepsItsLengthWhenOneDigitIsLost) {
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

TEST(SearchSquelch, NoiseAloneGivesNoLine) {
    std::mt19937 rng(5);
    std::normal_distribution<float> gauss(0, std::sqrt(0.5f));
    for (int trial = 0; trial < 5; ++trial) {
        Baseband y(20 * 500);
        for (auto& v : y)
            v = {gauss(rng), gauss(rng)};
        EXPECT_TRUE(decodeStretch(y, LineDecoderOptions{}).empty()) << trial;
    }
}

TEST(SearchSquelch, EmptyShortAndNonFiniteStretchesGiveNothing) {
    EXPECT_TRUE(decodeStretch({}, LineDecoderOptions{}).empty());
    EXPECT_TRUE(decodeStretch(Baseband(3, {1, 0}), LineDecoderOptions{}).empty());
    Baseband y = keyText("AS3 1 0 1 1 8C 0", 30, 1.5, 6);
    for (std::size_t i = 0; i < y.size(); i += 7)
        y[i] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    EXPECT_NO_THROW(decodeStretch(y, LineDecoderOptions{}));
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

TEST(BeaconGrammarTest, FramesTakeExactlyTheirHexDigits) {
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
