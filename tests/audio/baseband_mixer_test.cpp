// Tests of the baseband mixer: a carrier at the tracked tone comes out at 0 Hz with a steady
// level over noise of unit variance; a carrier far off the tone is stopped by the low-pass,
// and a strong one leaves the tone's level as it was;
// mixing again from the kept samples gives the same levels as the stream did; samples no
// longer kept or not yet mixed are refused.
#include "audio/baseband/baseband_mixer.h"
#include "audio/dsp/hann_window.h"
#include "audio/baseband/sample_ring.h"
#include "audio/tone/tone_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace kestavo::audio;

// A steady carrier of `amplitude` at `hz` in white noise of `noise` variance per sample, at
// the internal rate, mixed three seconds behind a tracker that hears the noise alone and is
// told a tone of 1 kHz: the mixer is checked on its own, with a known tone and noise.
struct Mixed {
    std::vector<std::complex<float>> baseband;
    SampleRing ring{1 << 18};
    ToneTracker tracker{1000.0, 3600.0};
    std::int64_t mixed = 0;
};

std::unique_ptr<Mixed> mix(double hz, double amplitude, double noise, double seconds,
                           double otherHz = 0, double otherAmplitude = 0) {
    auto m = std::make_unique<Mixed>();
    BasebandMixer mixer(m->tracker);
    std::mt19937 rng(3);
    std::normal_distribution<float> gauss(0, static_cast<float>(std::sqrt(noise)));
    const auto n = static_cast<std::int64_t>(seconds * ToneTracker::kRate);
    std::vector<float> heard(n);
    for (float& v : heard)
        v = gauss(rng);
    for (std::int64_t i = 0; i < n; ++i) {
        const double t = double(i) / ToneTracker::kRate;
        m->ring.push(
            static_cast<float>(amplitude * std::cos(2 * std::numbers::pi * hz * t) +
                               otherAmplitude * std::cos(2 * std::numbers::pi * otherHz * t)) +
            gauss(rng));
        if (i + 1 >= ToneTracker::kFftSize &&
            (i + 1 - ToneTracker::kFftSize) % ToneTracker::kHop == 0)
            m->tracker.analyse(heard.data() + (i + 1 - ToneTracker::kFftSize));
        while (m->ring.total() - m->mixed > 24000) {
            std::complex<float> y;
            if (mixer.push(m->mixed, m->ring.at(m->mixed), y))
                m->baseband.push_back(y);
            ++m->mixed;
        }
    }
    return m;
}

// Mean power of the baseband over [from, to), per sample, of sums over `span` samples.
double meanPower(const std::vector<std::complex<float>>& y, std::size_t from, std::size_t to,
                 std::size_t span = 1) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = from; i + span <= to; i += span, ++count) {
        std::complex<double> s;
        for (std::size_t k = 0; k < span; ++k)
            s += std::complex<double>(y[i + k]);
        sum += std::norm(s) / double(span);
    }
    return sum / double(count);
}

TEST(BasebandMixer, SumsOverAUnitHaveUnitNoiseVarianceAndTheToneItsLevel) {
    const auto noiseOnly = mix(1000, 0, 1e-4, 12);
    ASSERT_GT(noiseOnly->baseband.size(), 4000u);
    // The low-pass keeps the noise of a unit's sum (30 samples at 20 WPM), not of one sample.
    EXPECT_NEAR(meanPower(noiseOnly->baseband, 500, 4000, 30), 1.0, 0.2);
    EXPECT_LT(meanPower(noiseOnly->baseband, 500, 4000), 0.5);
    // A carrier of amplitude a at the tone gives a/2 per input sample at 0 Hz, 8a per sum of
    // sixteen, scaled by 1 / sqrt(16 s): a power of 4 a^2 / s per sample (16 here).
    const auto tone = mix(1000, 0.02, 1e-4, 12);
    EXPECT_NEAR(meanPower(tone->baseband, 500, 4000), 16.0, 1.6);
}

TEST(BasebandMixer, ACarrierFarFromTheToneIsStopped) {
    // 300 Hz off and a hundred times as strong as the carrier above (1,600 per sample if it
    // passed): only the noise is left.
    const auto off = mix(1300, 0.2, 1e-4, 12);
    EXPECT_NEAR(meanPower(off->baseband, 500, 4000, 30), 1.0, 0.3);
}

TEST(BasebandMixer, AStrongCarrierBesideTheToneLeavesTheToneAsItWas) {
    // 300 Hz off and 40 dB over the tone: far over the limiter before the low-pass stops it.
    // Clipped together, the tone all but vanished.
    const auto both = mix(1000, 0.02, 1e-4, 12, 1300, 2.0);
    EXPECT_NEAR(meanPower(both->baseband, 500, 4000), 16.0, 1.6);
}

TEST(BasebandMixer, MixingAgainGivesTheSameLevels) {
    const auto m = mix(1000, 0.02, 1e-4, 12);
    std::vector<std::complex<float>> again;
    ASSERT_TRUE(remixBaseband(m->ring, m->tracker, m->mixed, 1000, 1500, again));
    ASSERT_EQ(again.size(), 500u);
    // The oscillator starts afresh, so the phase differs; the levels do not.
    for (std::size_t i = 0; i < again.size(); i += 50)
        EXPECT_NEAR(std::abs(again[i]), std::abs(m->baseband[1000 + i]),
                    0.02 * std::abs(m->baseband[1000 + i]) + 1e-3)
            << i;
    // Not mixed yet, or before the stream: refused or started from silence.
    EXPECT_FALSE(remixBaseband(m->ring, m->tracker, m->mixed, 1000,
                               static_cast<long>(m->mixed / BasebandMixer::kDecimation) + 10,
                               again));
    EXPECT_TRUE(remixBaseband(m->ring, m->tracker, m->mixed, 0, 100, again));
    EXPECT_EQ(again.size(), 100u);
}

TEST(BasebandMixer, SamplesNoLongerKeptAreRefused) {
    SampleRing small(4096);
    for (int i = 0; i < 100000; ++i)
        small.push(0.0f);
    ToneTracker tracker(1000, 3600);
    std::vector<std::complex<float>> out;
    EXPECT_FALSE(remixBaseband(small, tracker, 100000, 100, 200, out));
    // The low-pass reaches 68 samples before the first one asked for.
    EXPECT_FALSE(remixBaseband(small, tracker, 100000, 6050, 6200, out));
    EXPECT_TRUE(remixBaseband(small, tracker, 100000, 6150, 6200, out));
}

TEST(HannWindow, IsSymmetricAndPeaksInTheMiddle) {
    const std::vector<float> w = hannWindow(512);
    ASSERT_EQ(w.size(), 512u);
    for (int i = 0; i < 256; ++i)
        EXPECT_FLOAT_EQ(w[i], w[511 - i]);
    EXPECT_GT(w[0], 0.0f);
    EXPECT_LT(w[0], 1e-4f);
    EXPECT_NEAR(w[255], 1.0f, 1e-4f);
    EXPECT_TRUE(hannWindow(0).empty());
}

} // namespace
