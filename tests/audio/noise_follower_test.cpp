// Tests of following the noise beside the tone: static crashes a few times a second leave
// it where the noise is, crashes so dense that they are the noise lift it, a lasting rise is
// followed within a fraction of a second, and digital silence says nothing.
#include "audio/tone/noise_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace kestavo::audio;

// Frames of 16 ms.
constexpr double kFramesPerSecond = 62.5;

// One frame's measure of noise of power `level`: a median over some forty bins, which
// wanders by a few tenths.
double measureOf(double level, std::mt19937& rng) {
    std::normal_distribution<double> jitter(1.0, 0.15);
    return level * std::max(0.5, jitter(rng));
}

// Frames of noise at `baseLevel` with bursts of `burstFrames` frames at `burstLevel`, the
// frames between them `gapFrames` on average (no bursts when 0); the estimate after each
// frame.
std::vector<double> follow(int frames, double baseLevel, int gapFrames, int burstFrames,
                           double burstLevel) {
    NoiseFollower f;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> start(0, gapFrames > 0 ? gapFrames - 1 : 0);
    std::vector<double> noise;
    int burstLeft = 0;
    for (int i = 0; i < frames; ++i) {
        if (gapFrames > 0 && burstLeft == 0 && start(rng) == 0)
            burstLeft = burstFrames;
        const double level = burstLeft > 0 ? burstLevel : baseLevel;
        burstLeft = std::max(0, burstLeft - 1);
        f.follow(measureOf(level, rng), false, i == 0);
        noise.push_back(f.noise());
    }
    return noise;
}

TEST(NoiseFollower, CrashesAFewTimesASecondLeaveTheNoiseWhereItIs) {
    struct Case {
        const char* what;
        double baseLevel;
        int gapFrames;
        int burstFrames;
        double burstLevel;
        // After the first four seconds: the estimate's 1st percentile at least, its median
        // at least, its 99th percentile at most.
        double least, leastMedian, most;
    };
    const Case cases[] = {
        {"plain noise", 1, 0, 0, 0, 0.8, 0.8, 1.25},
        // Four crashes a second (62.5 frames), each lifting three frames 20 or 30 dB (a
        // fifth of the frames): before, the median of the latest frames rose now and then.
        {"crashes four times a second", 1, 13, 3, 100, 0.8, 0.8, 1.25},
        {"crashes 30 dB over the noise", 1, 13, 3, 1000, 0.8, 0.8, 1.25},
        // Bursts with three frames between them on average: they hold most of the time and
        // are the noise the signal must be weighed against.
        {"impulses that are the noise", 1, 3, 5, 100, 0, 10, 1000},
        // A fast AGC holds the noise 20 dB down while a strong signal is keyed and lets it
        // back up between the elements: that noise is no impulse.
        {"a fast AGC pumping", 0.01, 3, 4, 1, 0, 0.5, 1.25},
    };
    for (const Case& c : cases) {
        std::vector<double> noise =
            follow(3000, c.baseLevel, c.gapFrames, c.burstFrames, c.burstLevel);
        noise.erase(noise.begin(), noise.begin() + 250);
        std::sort(noise.begin(), noise.end());
        const auto at = [&](double p) { return noise[std::size_t(p * double(noise.size() - 1))]; };
        EXPECT_GE(at(0.01), c.least) << c.what;
        EXPECT_GE(at(0.5), c.leastMedian) << c.what;
        EXPECT_LE(at(0.99), c.most) << c.what;
    }
}

TEST(NoiseFollower, ALastingRiseIsFollowedWithinAThirdOfASecond) {
    NoiseFollower f;
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i)
        f.follow(measureOf(1, rng), false, i == 0);
    EXPECT_NEAR(f.noise(), 1.0, 0.25);
    // Ten times the noise from now on (a receiver's noise blanker switched off, say).
    int late = 0;
    while (f.noise() < 5 && late < 1000) {
        f.follow(measureOf(10, rng), false, false);
        ++late;
    }
    EXPECT_LE(late / kFramesPerSecond, 0.33) << late << " frames";
    for (int i = 0; i < 100; ++i)
        f.follow(measureOf(10, rng), false, false);
    EXPECT_NEAR(f.noise(), 10.0, 2.5);
}

TEST(NoiseFollower, SilenceSaysNothingAndARestartForgets) {
    NoiseFollower f;
    EXPECT_EQ(f.noise(), 0.0);
    std::mt19937 rng(9);
    for (int i = 0; i < 100; ++i)
        f.follow(measureOf(1, rng), false, i == 0);
    for (int i = 0; i < 500; ++i)
        f.follow(1e-20, true, false);
    EXPECT_NEAR(f.noise(), 1.0, 0.25) << "digital silence took the estimate down";
    // The measures are now taken another way: a hundredth of what they were.
    f.follow(0.01, false, true);
    EXPECT_NEAR(f.noise(), 0.01, 1e-6);
}

// A strong keyed tone behind a fast AGC: the noise beside it is pumped down by the tone's
// strength (here 30 dB) while the key is down and comes back up between the elements. The
// estimate stays with the noise between the elements all through, where the median of the
// latest frames swung with each character and word space. Noise that measures the same
// keyed or not, or more while keyed (a strong carrier's leakage), is followed as before.
TEST(NoiseFollower, NoisePumpedByAFastAgcIsTheNoiseBetweenTheElements) {
    // Frames keyed down in runs of 4 to 12 (dots to dashes of 20 WPM at 16 ms a frame),
    // between gaps of 4 to 25 frames (inner gaps to word spaces).
    const auto keyedRuns = [](std::mt19937& rng, int frames) {
        std::uniform_int_distribution<int> down(4, 12);
        std::uniform_int_distribution<int> up(4, 25);
        std::vector<bool> keyed;
        while (static_cast<int>(keyed.size()) < frames) {
            keyed.insert(keyed.end(), static_cast<std::size_t>(down(rng)), true);
            keyed.insert(keyed.end(), static_cast<std::size_t>(up(rng)), false);
        }
        return keyed;
    };
    const struct {
        const char* what;
        double whileKeyed; // the noise's measure in keyed frames, the others' being 1
        double lowest;     // the least the estimate may be once settled
        double highest;
    } cases[] = {
        {"pumped down 30 dB by a fast AGC", 0.001, 0.6, 1.4},
        {"a steady noise", 1.0, 0.7, 1.3},
        {"a strong carrier's leakage while keyed", 3.0, 0.7, 3.5},
    };
    for (const auto& c : cases) {
        NoiseFollower f;
        std::mt19937 rng(12);
        const std::vector<bool> keyed = keyedRuns(rng, 3000);
        double low = 1e9;
        double high = 0;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            f.follow(measureOf(keyed[i] ? c.whileKeyed : 1.0, rng), false, i == 0, keyed[i]);
            if (i > 300) {
                low = std::min(low, f.noise());
                high = std::max(high, f.noise());
            }
        }
        EXPECT_GE(low, c.lowest) << c.what;
        EXPECT_LE(high, c.highest) << c.what;
    }
}

} // namespace
