// Tests of the timing estimate from hard decisions: the unit within a few percent from 8 to
// 40 WPM and the dash weight from 2.5 to 3.5 units, in moderate noise; nothing from noise
// alone; a hinted speed preferred only where the keying allows it.
#include "audio/dsp/baseband_sums.h"
#include "audio/keying/timing_estimate.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

const std::string kLine = "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0";

TEST(TimingEstimate, UnitAndWeightFromTheKeying) {
    struct Case {
        double wpm;
        double weight;
        double amplitude;
    };
    const Case cases[] = {{8, 3.0, 1.0},  {12, 2.6, 1.0}, {20, 3.0, 1.0},
                          {20, 3.4, 2.0}, {30, 2.8, 2.0}, {40, 3.0, 2.0}};
    unsigned seed = 20;
    for (const Case& c : cases) {
        const double unit = 1.2 / c.wpm * kBasebandRate;
        const Baseband y = withNoise(keying(kLine, unit, c.weight), c.amplitude, ++seed);
        const Timing t = coarseTiming(prefixSums(y), kBasebandRate, 0);
        // Coarse: the grid reaches 5 % beyond the slowest speed, and the search refines it.
        EXPECT_NEAR(t.unit / unit, 1.0, 0.06) << c.wpm << " WPM";
        EXPECT_NEAR(t.weight, c.weight, 0.3) << c.wpm << " WPM weight " << c.weight;
        EXPECT_NEAR(estimateUnit(y, kBasebandRate, 0), t.unit, 1e-9);
    }
}

TEST(TimingEstimate, NoiseAndSilenceGiveNoUnit) {
    EXPECT_EQ(estimateUnit(withNoise(std::vector<bool>(20000, false), 0, 5), kBasebandRate, 0),
              0.0);
    EXPECT_EQ(estimateUnit(Baseband(20000), kBasebandRate, 0), 0.0);
    EXPECT_EQ(estimateUnit(Baseband(), kBasebandRate, 0), 0.0);
}

TEST(TimingEstimate, HardRunsAreTheElementsOfAClearSignal) {
    // "AS1" at 30 samples a unit: .- ... .---- holds 10 elements and 9 gaps between them.
    const Baseband y = withNoise(keying("AS1", 30), 3.0, 6);
    // Far from the keying the threshold falls to its floor and the noise chatters in runs far
    // shorter than a unit; the elements stand out as runs of a unit or three.
    const KeyRuns runs = hardRuns(prefixSums(y), 10, kBasebandRate);
    std::vector<int> elements;
    for (int r : runs.on)
        if (r >= 15)
            elements.push_back(r);
    ASSERT_EQ(elements.size(), 10u);
    const int units[] = {1, 3, 1, 1, 1, 1, 3, 3, 3, 3};
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_NEAR(elements[i], 30 * units[i], 8) << i;
}

TEST(TimingEstimate, AHintDoesNotOverruleTheKeying) {
    const double unit = 1.2 / 20 * kBasebandRate;
    const Baseband y = withNoise(keying(kLine, unit), 2.0, 7);
    EXPECT_NEAR(estimateUnit(y, kBasebandRate, 35) / unit, 1.0, 0.05);
    EXPECT_NEAR(estimateUnit(y, kBasebandRate, 20) / unit, 1.0, 0.05);
}

// A tumbling satellite's nulls cut an element in two every half second: the pieces, and the
// short gaps between them, are not taken for the keying's dots and gaps.
TEST(TimingEstimate, ElementsCutByNullsDoNotPullTheUnit) {
    const double unit = 1.2 / 20 * kBasebandRate;
    const int period = kBasebandRate / 2; // a null every 0.5 s
    const int width = 20;                 // 40 ms without the carrier
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::vector<bool> on = keying(kLine + " " + kLine, unit);
        for (std::size_t i = 100 + 37 * seed; i < on.size(); i += period)
            std::fill_n(on.begin() + static_cast<long>(i),
                        std::min<std::size_t>(width, on.size() - i), false);
        const Timing t = coarseTiming(prefixSums(withNoise(on, 2.0, seed)), kBasebandRate, 0);
        EXPECT_NEAR(t.unit / unit, 1.0, 0.03) << seed;
        EXPECT_NEAR(t.weight, 3.0, 0.2) << seed;
    }
}

// Keying is timed up to 40 WPM, and a little over by the estimate's own error; runs that time
// faster (crashes ringing in a narrow filter give pulses as at 44 to 49 WPM) are not keying
// and give no unit.
TEST(TimingEstimate, RunsTimedFasterThanTheGridReachesGiveNoUnit) {
    struct Case {
        double wpm;
        bool timed;
    };
    const Case cases[] = {{8, true}, {20, true}, {40, true}, {41, true}, {44, false}, {50, false}};
    for (const Case& c : cases) {
        const double unit = 1.2 / c.wpm * kBasebandRate;
        KeyRuns runs;
        for (int round = 0; round < 10; ++round) {
            for (double units : {1, 3, 1, 1, 3})
                runs.on.push_back(static_cast<int>(std::lround(units * unit)));
            for (double units : {1, 3, 1, 7})
                runs.off.push_back(static_cast<int>(std::lround(units * unit)));
        }
        double cost = 0;
        const Timing t = estimateTiming(runs, kBasebandRate, 0, &cost);
        if (c.timed)
            EXPECT_NEAR(t.unit / unit, 1.0, 0.03) << c.wpm << " WPM";
        else
            EXPECT_EQ(t.unit, 0.0) << c.wpm << " WPM";
    }
}

// How far runs stray from the grid: keying on it not at all, word spaces of any length left
// out, a hand a tenth off at random by little, runs of random length by a third or more at
// every speed, and no runs by the most there is.
TEST(KeyingFit, TellsKeyingFromRunsOfRandomLength) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> hand(0.9, 1.1);
    std::uniform_real_distribution<double> logRun(std::log(3.0), std::log(180.0));
    KeyRuns keyed, byHand, random;
    const int on[] = {30, 90, 30, 30, 90};
    const int off[] = {30, 90, 30, 210};
    for (int round = 0; round < 20; ++round) {
        for (int r : on) {
            keyed.on.push_back(r);
            byHand.on.push_back(static_cast<int>(std::lround(r * hand(rng))));
        }
        for (int r : off) {
            keyed.off.push_back(r);
            byHand.off.push_back(static_cast<int>(std::lround(r * hand(rng))));
        }
        for (int i = 0; i < 5; ++i) {
            random.on.push_back(static_cast<int>(std::exp(logRun(rng))));
            random.off.push_back(static_cast<int>(std::exp(logRun(rng))));
        }
    }
    EXPECT_NEAR(keyingFit(keyed, 30).misfit, 0.0, 1e-12);
    EXPECT_EQ(keyingFit(keyed, 30).runs, 20 * (5 + 3)); // the word spaces are not fitted
    EXPECT_LT(keyingFit(byHand, 30).misfit, 0.06);
    for (double unit = 10; unit <= 90; unit *= 1.05)
        EXPECT_GT(keyingFit(random, unit).misfit, 0.25) << unit;
    EXPECT_EQ(keyingFit(KeyRuns{}, 30).misfit, 0.5);
    EXPECT_EQ(keyingFit(KeyRuns{}, 30).runs, 0);
}

// A sender's own grid: a bug's light dots and long dashes, or a keyer's weighting, stray
// from the norm's grid as far as noise does and fit their own closely; runs of random length
// fit no grid of a sender's better than the norm's by much.
TEST(KeyingFit, MeasuresASenderAgainstItsOwnGrid) {
    std::mt19937 rng(10);
    std::uniform_real_distribution<double> logRun(std::log(3.0), std::log(180.0));
    const auto runsOf = [](std::initializer_list<double> on, std::initializer_list<double> off) {
        KeyRuns runs;
        for (int round = 0; round < 20; ++round) {
            for (double r : on)
                runs.on.push_back(static_cast<int>(std::lround(30 * r)));
            for (double r : off)
                runs.off.push_back(static_cast<int>(std::lround(30 * r)));
        }
        return runs;
    };
    const struct {
        const char* what;
        KeyRuns runs;
    } senders[] = {
        {"a bug", runsOf({0.75, 4.3, 0.75, 0.75, 4.3}, {1.25, 1.25, 3.75, 6.75})},
        {"a keyer of 60 % duty", runsOf({1.2, 3.2, 1.2, 1.2, 3.2}, {0.8, 0.8, 2.8, 6.8})},
        {"a keyer of 40 % duty", runsOf({0.8, 2.8, 0.8, 0.8, 2.8}, {1.2, 1.2, 3.2, 7.2})},
    };
    for (const auto& s : senders) {
        double cost = 0;
        const Timing t = estimateTiming(s.runs, kBasebandRate, 0, &cost);
        ASSERT_GT(t.unit, 0) << s.what;
        EXPECT_LT(keyingFit(s.runs, t).misfit, 0.03) << s.what;
        EXPECT_LE(keyingFit(s.runs, t).misfit, keyingFit(s.runs, t.unit).misfit) << s.what;
    }
    EXPECT_GT(keyingFit(senders[0].runs, 30).misfit, 0.25) << "a bug on the norm's grid";
    for (unsigned seed = 0; seed < 20; ++seed) {
        KeyRuns random;
        for (int i = 0; i < 100; ++i) {
            random.on.push_back(static_cast<int>(std::exp(logRun(rng))));
            random.off.push_back(static_cast<int>(std::exp(logRun(rng))));
        }
        double cost = 0;
        const Timing t = estimateTiming(random, kBasebandRate, 0, &cost);
        if (t.unit > 0) {
            EXPECT_GT(keyingFit(random, t).misfit, 0.25) << seed;
        }
    }
}

} // namespace
