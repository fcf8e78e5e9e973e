// Tests of the resampler: any rate to the internal one keeps a tone's frequency and level
// and the stream's length; equal rates pass the samples through; samples that are not
// finite or far beyond full scale are made safe; nothing comes out of a refused rate.
#include "audio/baseband/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using namespace kestavo::audio;

std::vector<float> run(Resampler& r, const std::vector<float>& in, std::size_t block) {
    std::vector<float> out;
    const auto sink = [&out](const float* x, std::size_t n) { out.insert(out.end(), x, x + n); };
    for (std::size_t i = 0; i < in.size(); i += block)
        r.push(in.data() + i, std::min(block, in.size() - i), sink);
    r.flush(sink);
    return out;
}

TEST(Resampler, KeepsAToneAndTheLengthAtAnyRate) {
    for (double rate : {11025.0, 44100.0, 48000.0, 96000.0, 5000.0}) {
        std::vector<float> in(static_cast<std::size_t>(2 * rate));
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 700 * double(i) / rate));
        Resampler r(rate, 8000);
        ASSERT_TRUE(r.valid());
        const std::vector<float> out = run(r, in, 1001);
        EXPECT_NEAR(double(out.size()), 16000.0, 40.0) << rate;
        // Correlate with 700 Hz over the middle second: amplitude 0.5 kept.
        std::complex<double> sum;
        for (std::size_t i = 4000; i < 12000; ++i)
            sum += double(out[i]) * std::polar(1.0, -2 * std::numbers::pi * 700 * double(i) / 8000);
        EXPECT_NEAR(2 * std::abs(sum) / 8000, 0.5, 0.01) << rate;
    }
}

TEST(Resampler, EqualRatesPassThroughAndOddSamplesAreMadeSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in = {0.25f, nan, -inf, inf, 1e30f, -0.5f};
    Resampler r(8000, 8000);
    const std::vector<float> out = run(r, in, 4);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_GT(out[4], 1.0f);
    EXPECT_LT(out[4], 1e6f);
    EXPECT_EQ(out[5], -0.5f);

    // Through the filter too: nothing that is not finite comes out.
    Resampler r2(44100, 8000);
    std::vector<float> odd(44100, 0.1f);
    for (std::size_t i = 0; i < odd.size(); i += 97)
        odd[i] = i % 2 ? nan : 1e38f;
    for (float v : run(r2, odd, 512))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(Resampler, NullSamplesAreIgnored) {
    Resampler r(44100, 8000);
    std::size_t got = 0;
    r.push(nullptr, 100, [&got](const float*, std::size_t n) { got += n; });
    EXPECT_EQ(got, 0u);
}

} // namespace
