// Tests of the tone's last hertz: the offset that the tracker leaves is measured where the
// carrier stands out, and nowhere in noise alone; a stretch turned by it is heard as if the
// tone had been known exactly.
#include "audio/keying/tone_offset.h"

#include "audio/keying/line_decoder.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

// `y` moved off 0 Hz by `offsetAt(seconds)` Hz.
Baseband offTone(Baseband y, const std::function<double(double)>& offsetAt) {
    double phase = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        y[i] *= std::polar(1.0f, static_cast<float>(phase));
        phase += 2 * std::numbers::pi * offsetAt(i / kBasebandRate) / kBasebandRate;
    }
    return y;
}

TEST(ToneOffset, NoiseAloneGivesNoOffset) {
    const std::vector<bool> silence(static_cast<std::size_t>(60 * kBasebandRate), false);
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const Baseband y = withNoise(silence, 0, seed);
        EXPECT_TRUE(toneOffsets(y, kBasebandRate).empty()) << "seed " << seed;
    }
}

TEST(ToneOffset, AKeyedCarriersOffsetIsMeasuredAlongTheStretch) {
    // 15 WPM, 17 dB per sample: a strong line, its tone 4 Hz off and wandering 15 Hz
    // further within two seconds.
    const auto offset = [](double s) { return 4 + 15 * std::sin(2 * std::numbers::pi * s / 4); };
    const Baseband y = offTone(keyText("TNAP108 TCTR109 TSBA108 TSBB115", 40, 7, 3), offset);
    const std::vector<float> measured = toneOffsets(y, kBasebandRate);
    ASSERT_EQ(measured.size(), y.size());
    // Inside the line (a second of silence on either side): within a few hertz where it
    // moves fastest (24 Hz a second, over a measurement of half a second), closer on average.
    double worst = 0, total = 0;
    int count = 0;
    for (std::size_t i = 750; i + 750 < y.size(); i += 25, ++count) {
        const double error = std::abs(measured[i] - offset(i / kBasebandRate));
        worst = std::max(worst, error);
        total += error;
    }
    EXPECT_LT(worst, 5.0);
    EXPECT_LT(total / count, 1.5);
    // Turned back, the carrier holds its phase through every element, as the decoder sums
    // it: no element's sum loses more than a tenth to the turn.
    const Baseband turned = removeOffsets(y, measured, kBasebandRate);
    const std::vector<bool> on = keying("TNAP108 TCTR109 TSBA108 TSBB115", 40);
    double least = 1;
    for (std::size_t i = 0; i < on.size();) {
        std::size_t end = i;
        while (end < on.size() && on[end] == on[i])
            ++end;
        if (on[i]) {
            std::complex<double> sum = 0;
            double magnitudes = 0;
            for (std::size_t k = i; k < end; ++k) {
                sum += std::complex<double>(turned[k]);
                magnitudes += std::abs(turned[k]);
            }
            least = std::min(least, std::abs(sum) / magnitudes);
        }
        i = end;
    }
    EXPECT_GT(least, 0.9);
}

struct WanderCase {
    const char* name;
    std::function<double(double)> offsetAt; // Hz at a time (s)
};

void PrintTo(const WanderCase& c, std::ostream* os) {
    *os << c.name;
}

class ToneOffsetHearing : public ::testing::TestWithParam<WanderCase> {};

// A satellite's telemetry heard through an oscillator that wanders: at 15 WPM a dot lasts
// 80 ms, over which an offset of 12 Hz turns the carrier once round.
TEST_P(ToneOffsetHearing, ALineWhoseToneWandersByADotsBandwidthIsHeard) {
    const std::string text = "TNAP108 TCTR109 TSBA108 TSBB115 AODB129";
    const Baseband y = offTone(keyText(text, 40, 3, 5), GetParam().offsetAt);
    const auto lines = decodeStretch(y, LineDecoderOptions{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(compact(lines[0].text), compact(text));
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ToneOffsetHearing,
    ::testing::Values(WanderCase{"steady12Hz", [](double) { return 12.0; }},
                      WanderCase{"wobble20Hz",
                                 [](double s) { return 20 * std::sin(std::numbers::pi * s); }},
                      WanderCase{"drift", [](double s) { return -20 + s; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
