// Tests of hearing senders who depart from the Morse grid: a keyer weighted to long dashes,
// and a hand whose speed swings within a line, heard through the warp that gives it one
// unit; a keyer's steady speed is heard as it is.
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/line_decoder.h"
#include "audio/keying/morse_table.h"
#include "audio/keying/speed_warp.h"
#include "audio/synth/beacon_synth.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

const std::string kText = "CQ CQ DE QZ9QZ THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG K";

// `text` keyed by a hand whose unit (samples) swings by `swing` either way as a sine over
// `periodSeconds`, dashes of three units; a second of key-up before and after. Each gap
// between characters lasts three units times a factor drawn from `gapFactors` in turn.
std::vector<bool> swingingKeying(const std::string& text, double unit, double swing,
                                 double periodSeconds,
                                 const std::vector<double>& gapFactors = {1.0}) {
    std::vector<bool> on;
    std::size_t gaps = 0;
    const auto add = [&on](double samples, bool key) {
        on.insert(on.end(), static_cast<std::size_t>(std::lround(samples)), key);
    };
    const auto unitNow = [&] {
        const double t = static_cast<double>(on.size()) / kBasebandRate;
        return unit * (1 + swing * std::sin(2 * std::numbers::pi * t / periodSeconds));
    };
    add(kBasebandRate, false);
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            add(4 * unitNow(), false);
            continue;
        }
        if (!first)
            add(3 * gapFactors[gaps++ % gapFactors.size()] * unitNow(), false);
        first = false;
        const std::string_view code = kMorseCodes[morseIndex(c)].elements;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i > 0)
                add(unitNow(), false);
            add((code[i] == '.' ? 1 : 3) * unitNow(), true);
        }
    }
    add(kBasebandRate, false);
    return on;
}

std::string heardText(const Baseband& y) {
    std::string text;
    for (const DecodedLine& l : decodeStretch(y, LineDecoderOptions{}))
        text += l.text;
    return text;
}

// kText keyed at a unit of 30 samples by a sender whose marks, gaps inside a character and
// gaps between characters last what `mark`, `inner` and `between` give (units, asked in the
// order they are keyed), with `word` units of key-up more at a word space; a second of key-up
// before and after.
std::vector<bool> fistKeying(const std::function<double(bool dash)>& mark,
                             const std::function<double()>& inner,
                             const std::function<double()>& between, double word) {
    constexpr double kUnit = 30;
    std::vector<bool> on(kBasebandRate, false);
    const auto add = [&on](double units, bool key) {
        on.insert(on.end(), static_cast<std::size_t>(std::lround(units * kUnit)), key);
    };
    bool first = true;
    for (char ch : kText) {
        if (ch == ' ') {
            add(word, false);
            continue;
        }
        if (!first)
            add(between(), false);
        first = false;
        const std::string_view code = kMorseCodes[morseIndex(ch)].elements;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i > 0)
                add(inner(), false);
            add(mark(code[i] == '-'), true);
        }
    }
    on.insert(on.end(), kBasebandRate, false);
    return on;
}

// A hand at 20 WPM whose speed swings by up to a fifth either way over 5 to 12 s: heard with
// one unit for the stretch, its fast and slow parts came out as garbage; warped to one unit,
// as sent but for a character or three of 49. The local unit is measured over a character or
// two: measured over the few pairs of a wider reach, it trailed a swing of 6 s or faster,
// and half a line was lost. A hand that also spaces its characters unevenly (2 to 6
// units) is warped as well, although its gaps still stray from the grid once warped.
TEST(SenderKeying, AHandWhoseSpeedSwingsAFifthIsHeard) {
    const std::vector<double> even{1.0};
    const std::vector<double> uneven{0.7, 1.7, 1.0, 2.0, 0.8, 1.4, 1.9, 0.9};
    const struct {
        double swing;
        double period;
        const std::vector<double>& gaps;
        unsigned seed;
    } cases[] = {{0.2, 8, even, 1},    {0.2, 12, even, 2},   {0.15, 10, even, 3},
                 {0.2, 6, even, 4},    {0.2, 5, even, 5},    {0.2, 8, uneven, 6},
                 {0.2, 10, uneven, 7}, {0.15, 10, uneven, 8}};
    for (const auto& c : cases) {
        const Baseband y =
            withNoise(swingingKeying(kText, 30, c.swing, c.period, c.gaps), 2.0, c.seed);
        const std::string heard = heardText(y);
        EXPECT_LE(synth::characterErrors(compact(kText), compact(heard)).errors, 3u)
            << c.swing << " over " << c.period << " s, gaps " << c.gaps.size() << ": " << heard;
    }
}

// The warp follows a hand's swing to the ends of its keying: the ratio of its local units at
// the first and the last character is the sender's. Its line through the pairs' units is
// drawn over the keying alone: drawn on over the second of silence before and after, it
// carried its slope out past the pairs and put the last character's unit a tenth off.
TEST(SenderKeying, TheWarpFollowsASwingToTheStretchsEnds) {
    const std::string text = "CQ CQ DE QZ9QZ QZ9QZ UR RST 599 599 BK";
    for (const double phase : {0.0, std::numbers::pi}) {
        constexpr double kUnit = 30;
        constexpr double kPeriod = 16; // s: about as long as the keying
        const auto unitAt = [&](double samples) {
            const double t = (samples - kBasebandRate) / kBasebandRate;
            return kUnit * (1 + 0.2 * std::sin(2 * std::numbers::pi * t / kPeriod + phase));
        };
        std::vector<bool> on(kBasebandRate, false);
        const auto add = [&](double units, bool key) {
            const double u = unitAt(static_cast<double>(on.size()));
            on.insert(on.end(), static_cast<std::size_t>(std::lround(units * u)), key);
        };
        bool first = true;
        for (char ch : text) {
            if (ch == ' ') {
                add(4, false);
                continue;
            }
            if (!first)
                add(3, false);
            first = false;
            const std::string_view code = kMorseCodes[morseIndex(ch)].elements;
            for (std::size_t i = 0; i < code.size(); ++i) {
                if (i > 0)
                    add(1, false);
                add(code[i] == '.' ? 1 : 3, true);
            }
        }
        const double lastAt = static_cast<double>(on.size()) - 2 * kUnit;
        on.insert(on.end(), kBasebandRate, false);
        const Baseband y = withNoise(on, 4.0, 7);
        KeyRuns runs;
        const Timing t = coarseTiming(prefixSums(y), kBasebandRate, 0, nullptr, &runs);
        const SpeedWarp warp = speedWarp(runs, t, static_cast<int>(y.size()));
        ASSERT_TRUE(warp.warped()) << phase;
        // The warp's local unit around a sample: the more warped samples a stretch of the
        // signal takes, the shorter its unit.
        const auto warpedUnit = [&](double at) {
            const double from = at - 2 * kUnit;
            const double to = at + 2 * kUnit;
            const auto n = std::count_if(warp.source.begin(), warp.source.end(),
                                         [&](int s) { return s >= from && s < to; });
            return (to - from) / static_cast<double>(n);
        };
        const double firstAt = kBasebandRate + 2 * kUnit;
        const double sent = unitAt(firstAt) / unitAt(lastAt);
        const double followed = warpedUnit(firstAt) / warpedUnit(lastAt);
        EXPECT_NEAR(followed / sent, 1.0, 0.04)
            << "swing from " << phase << ": sent " << sent << ", followed " << followed;
    }
}

// A hand's contact does not pass for the beacon's frame, which is never warped, when it
// holds a call made of hex letters and a digit ("A1EE"), nor when its characters stand
// apart like words, most of them then one-character hex words ("B D 7 M 5 9 9 C ALL ? F B"
// heard warped): the line was heard unwarped, as garbage.
TEST(SenderKeying, AHandSendingHexLikeCharactersIsWarpedToo) {
    const std::vector<double> even{1.0};
    const std::vector<double> apart{2.1, 1.9, 2.3, 2.0, 1.8, 2.2};
    const struct {
        std::string text;
        const std::vector<double>& gaps;
        std::string heardAsSent; // what must come out as sent
    } cases[] = {{"CQ CQ DE A1EE A1EE A1EE K", even, "CQCQDEA1EEA1EEA1EE"},
                 {"BD7M 599 CALL ? FB BK", apart, "BD7M599CALL?FB"}};
    for (const auto& c : cases)
        for (unsigned seed : {1u, 2u}) {
            const Baseband y = withNoise(swingingKeying(c.text, 30, 0.2, 6, c.gaps), 2.0, seed);
            const std::string heard = compact(heardText(y));
            EXPECT_NE(heard.find(c.heardAsSent), std::string::npos)
                << c.text << ", seed " << seed << ": " << heard;
        }
}

// A keyer's speed holds: its local units scatter only by what noise does to the hard
// decisions, and it is heard as it is, not warped. (Weaker, the scatter may pass for a swing;
// such a warp is kept only if the keying then fits the grid clearly better.)
TEST(SenderKeying, AKeyersSteadySpeedIsNotWarped) {
    for (const double amplitude : {2.0, 3.0})
        for (unsigned seed : {1u, 2u, 3u}) {
            const Baseband y = keyText(kText, 30, amplitude, seed);
            KeyRuns runs;
            const Timing t = coarseTiming(prefixSums(y), kBasebandRate, 0, nullptr, &runs);
            ASSERT_GT(t.unit, 0);
            EXPECT_FALSE(speedWarp(runs, t, static_cast<int>(y.size())).warped())
                << amplitude << " seed " << seed;
        }
}

// The warp keeps the order of the samples and each line's place in the stretch.
TEST(SenderKeying, AWarpedLineLiesWhereItWasSent) {
    const Baseband y = withNoise(swingingKeying(kText, 30, 0.2, 8), 3.0, 4);
    KeyRuns runs;
    const Timing t = coarseTiming(prefixSums(y), kBasebandRate, 0, nullptr, &runs);
    const SpeedWarp warp = speedWarp(runs, t, static_cast<int>(y.size()));
    ASSERT_TRUE(warp.warped());
    for (std::size_t i = 1; i < warp.source.size(); ++i)
        ASSERT_LE(warp.source[i - 1], warp.source[i]);
    const std::vector<DecodedLine> lines = decodeStretch(y, LineDecoderOptions{});
    ASSERT_EQ(lines.size(), 1u);
    // A second of key-up before and after the keying.
    EXPECT_NEAR(lines[0].begin, kBasebandRate, 0.1 * kBasebandRate);
    EXPECT_NEAR(lines[0].end, static_cast<double>(y.size()) - kBasebandRate, 0.1 * kBasebandRate);
}

// Keyers are weighted to dashes of 2.5 to 4 units; dashes of 4 were heard as two dashes.
TEST(SenderKeying, AKeyerWeightedToLongOrShortDashesIsHeard) {
    for (const double weight : {2.5, 3.5, 4.0}) {
        const std::string text = "AS2 00 01 2A 0 0123 8F 0";
        const std::vector<DecodedLine> lines =
            decodeStretch(withNoise(keying(text, 30, weight), 2.0, 5), LineDecoderOptions{});
        ASSERT_EQ(lines.size(), 1u) << weight;
        EXPECT_EQ(compact(lines[0].text), compact(text)) << weight;
    }
}

// A contact sent on a bug: its pendulum makes light dots (0.75 unit, gaps of 1.25), the
// hand long dashes (5 to 6 of its dots) and gaps between characters of about a dash. Its
// runs stray from the norm's grid as far as noise's do, and the stretch was dropped whole as
// noise however strong; against the sender's own grid they fit within a few hundredths.
TEST(SenderKeying, ABugsLightDotsAndLongDashesAreHeard) {
    const struct {
        double dash; // units
        double charGap;
        unsigned seed;
    } cases[] = {{4.0, 3.5, 11}, {4.5, 3.75, 12}, {4.2, 4.0, 13}};
    for (const auto& c : cases) {
        const std::vector<bool> on =
            fistKeying([&](bool dash) { return dash ? c.dash : 0.75; }, [] { return 1.25; },
                       [&] { return c.charGap; }, 7 - c.charGap);
        const std::string heard = heardText(withNoise(on, 2.0, c.seed));
        EXPECT_LE(synth::characterErrors(compact(kText), compact(heard)).errors, 2u)
            << "dashes of " << c.dash << " units: " << heard;
    }
}

// A hand at a steady speed whose every element and gap inside a character lasts its length
// times a factor from 0.85 to 1.15, and whose characters run together or stand apart (0.7
// to 1.6 times the norm): its elements drift from where a rigid template puts them, by half
// a unit by a character's last element. Heard with each element at its template's place,
// "C" came out as "K" and "P" as "W", their last dot missed (up to 5 characters of 49 wrong);
// heard with each element free to start a little off, as sent but for a character or two.
TEST(SenderKeying, AHandsElementsThatDriftWithinACharacterAreHeard) {
    for (const unsigned seed : {21u, 22u, 23u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> jitter(0.85, 1.15);
        std::uniform_real_distribution<double> spacing(0.7, 1.6);
        const std::vector<bool> on =
            fistKeying([&](bool dash) { return (dash ? 3 : 1) * jitter(rng); },
                       [&] { return jitter(rng); }, [&] { return 3 * spacing(rng); }, 4);
        const std::string heard = heardText(withNoise(on, 2.0, seed));
        EXPECT_LE(synth::characterErrors(compact(kText), compact(heard)).errors, 2u)
            << "seed " << seed << ": " << heard;
    }
}

// A transmitter whose every element lies some hertz off the tone followed, as one that
// chirps as it keys down or drifts between elements does (a satellite's beacon heard so
// scatters its elements by about 10 Hz either way, and chirps by 30 Hz for the first tens
// of ms of each): at 15 WPM a dot 12 Hz off turns by a cycle and sums to almost nothing.
// Weighed only on the tone, about 20 characters of 49 came out wrong; weighed off it too,
// none to three.
TEST(SenderKeying, ATransmitterWhoseElementsStrayOffTheToneIsHeard) {
    constexpr double kUnit = 40; // 15 WPM
    for (const unsigned seed : {31u, 32u, 33u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> hertz(8, 14);
        std::bernoulli_distribution below(0.5);
        const std::vector<bool> on = keying(kText, kUnit);
        Baseband y = withNoise(on, 2.0, seed);
        double offset = 0;
        for (std::size_t i = 0; i < on.size(); ++i) {
            if (on[i] && (i == 0 || !on[i - 1]))
                offset = (below(rng) ? -1 : 1) * hertz(rng);
            if (!on[i])
                continue;
            // The carrier withNoise keyed, replaced by one turning at the offset.
            const double turn =
                2 * std::numbers::pi * offset * static_cast<double>(i) / kBasebandRate;
            y[i] += std::polar(2.0f, static_cast<float>(turn)) - std::polar(2.0f, 0.7f);
        }
        const std::string heard = heardText(y);
        EXPECT_LE(synth::characterErrors(compact(kText), compact(heard)).errors, 3u)
            << "seed " << seed << ": " << heard;
    }
}

} // namespace
