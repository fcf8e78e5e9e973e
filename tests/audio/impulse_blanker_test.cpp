// Tests of the impulse blanker: a burst beside the tone no longer than an impulse is
// silenced, a longer one (another station's element, even one whose blocks hover around
// the threshold) passes, as do blocks the tone outweighs; everything comes out kHold blocks late,
// and nothing is blanked before the background is known.
#include "audio/baseband/impulse_blanker.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace kestavo::audio;

// Feeds `blocks` blocks whose value is their index; blocks in [loudFrom, loudTo) have the
// power beside the tone `loudPower` (the others plain noise around 1). Returns the values
// that came out, realigned to the blocks they stand for.
std::vector<float> run(int blocks, int loudFrom, int loudTo, double loudPower,
                       bool outweighsTone = true) {
    ImpulseBlanker b;
    std::mt19937 rng(1);
    std::exponential_distribution<double> noise(1.0);
    std::vector<float> out;
    for (int i = 0; i < blocks + ImpulseBlanker::kHold; ++i) {
        const bool loud = i >= loudFrom && i < loudTo;
        const std::complex<float> y = b.push(std::complex<float>(float(i), 0),
                                             loud ? loudPower : noise(rng), loud && outweighsTone);
        if (i >= ImpulseBlanker::kHold)
            out.push_back(y.real());
    }
    return out;
}

TEST(ImpulseBlanker, AShortBurstIsSilencedALongOnePasses) {
    struct Case {
        const char* what;
        int from, to;
        double power;
        bool outweighsTone;
        bool blanked;
    };
    const Case cases[] = {
        {"a 5-block crash", 400, 405, 1e4, true, true},
        {"a 10-block crash", 400, 410, 1e4, true, true},
        // A 20 ms crash over its edges and the blocks it only partly fills, or two run
        // into one.
        {"a 16-block crash", 400, 416, 1e4, true, true},
        {"a 40-block element of another station", 400, 440, 1e4, true, false},
        {"a rise the tone outweighs", 400, 405, 1e4, false, false},
        {"a rise of 7 dB over the noise only", 400, 405, 5, true, false},
        {"a crash before the background is known", 10, 15, 1e4, true, false},
    };
    for (const Case& c : cases) {
        const std::vector<float> out = run(600, c.from, c.to, c.power, c.outweighsTone);
        for (int i = 0; i < 600; ++i) {
            const bool inside = i >= c.from && i < c.to;
            EXPECT_EQ(out[i], inside && c.blanked ? 0.0f : float(i)) << c.what << " block " << i;
        }
    }
}

TEST(ImpulseBlanker, AnElementHoveringAroundTheThresholdIsOneRunAndPasses) {
    // Another station's 40-block element whose blocks are now over the loud threshold and
    // now a little under it (noise on a signal near it): one run, not forty crashes.
    ImpulseBlanker b;
    std::mt19937 rng(2);
    std::exponential_distribution<double> noise(1.0);
    std::vector<float> out;
    for (int i = 0; i < 600 + ImpulseBlanker::kHold; ++i) {
        const bool element = i >= 400 && i < 440;
        const double power = element ? (i % 2 ? 4.0 : 40.0) : noise(rng);
        const std::complex<float> y = b.push(std::complex<float>(float(i), 0), power, element);
        if (i >= ImpulseBlanker::kHold)
            out.push_back(y.real());
    }
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(out[i], float(i)) << "block " << i;
}

} // namespace
