// Tests of what the line decoder reports of a stretch: the speed and strength heard, and the
// reason a stretch gave no line, in the words an operator reads.
#include "audio/keying/line_decoder.h"
#include "audio/keying/stretch_report.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

StretchReport reportOf(const Baseband& y) {
    StretchReport report;
    decodeStretch(y, LineDecoderOptions{}, &report);
    return report;
}

Baseband noiseAlone(unsigned seed) {
    return withNoise(std::vector<bool>(20 * 500, false), 0, seed);
}

// Runs of any length from 3 to 180 samples, spread evenly on a log scale: no Morse speed.
Baseband keyedAtRandomLengths(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> logRun(std::log(3.0), std::log(180.0));
    const auto run = [&] { return static_cast<std::size_t>(std::exp(logRun(rng))); };
    return withNoise(keyedAtRandom(run, run), 3.0, seed);
}

TEST(StretchReport, SaysWhyAStretchGaveNoLine) {
    const struct {
        const char* what;
        Baseband y;
        StretchVerdict verdict;
    } cases[] = {
        {"noise alone", noiseAlone(3), StretchVerdict::NothingAboveNoise},
        {"a tone keyed at random", keyedAtRandomLengths(4), StretchVerdict::KeyedLikeNoise},
        {"a tenth of a second", Baseband(50, {0.5f, 0}), StretchVerdict::TooShort},
    };
    for (const auto& c : cases) {
        const StretchReport r = reportOf(c.y);
        EXPECT_EQ(static_cast<int>(r.verdict), static_cast<int>(c.verdict)) << c.what;
        EXPECT_EQ(r.linesOut, 0) << c.what;
        EXPECT_FALSE(describeVerdict(r).empty()) << c.what;
    }
}

// A line at 20 WPM (30 samples a unit at 500 Hz) with a carrier of amplitude 1.5 over noise
// of unit variance: 2.25 over 1 in 500 Hz, 0.45 in 2,500 Hz (-3.5 dB).
TEST(StretchReport, GivesTheSpeedAndStrengthOfALineHeard) {
    const StretchReport r = reportOf(keyText("AS3 1 0 1 1 8C 0", 30, 1.5, 6));
    EXPECT_EQ(static_cast<int>(r.verdict), static_cast<int>(StretchVerdict::Lines));
    EXPECT_EQ(r.linesOut, 1);
    EXPECT_EQ(r.linesFound, 1);
    EXPECT_NEAR(r.wpm, 20, 1);
    EXPECT_NEAR(r.snrDb, 10 * std::log10(2.25 / 5), 1.0);
    EXPECT_LT(r.misfit, r.misfitLimit);
}

TEST(StretchReport, DescribesAStretchForAnOperator) {
    StretchReport heard;
    heard.startSeconds = 1.94;
    heard.endSeconds = 44.5;
    heard.toneHz = 576.4;
    heard.wpm = 15.2;
    heard.snrDb = 11.2;
    heard.linesOut = 2;
    heard.verdict = StretchVerdict::Lines;
    EXPECT_EQ(describeStretch(heard), "1.9-44.5 s: tone 576 Hz, 15 WPM, SNR +11 dB: 2 lines");

    StretchReport noisy = heard;
    noisy.verdict = StretchVerdict::KeyedLikeNoise;
    noisy.misfit = 0.368;
    noisy.runs = 278;
    noisy.misfitLimit = 0.272;
    EXPECT_EQ(describeStretch(noisy),
              "1.9-44.5 s: tone 576 Hz, 15 WPM, SNR +11 dB: no line: its on and off times "
              "stray from the Morse grid as noise's do (misfit 0.368 over 278 runs; keying "
              "strays under 0.272); a strong tone gave no line");

    // Weak, or short: no fault of the hearing's.
    StretchReport weak = noisy;
    weak.snrDb = 2;
    EXPECT_EQ(describeStretch(weak).find("strong"), std::string::npos);
    StretchReport brief = noisy;
    brief.endSeconds = brief.startSeconds + 1;
    EXPECT_EQ(describeStretch(brief).find("strong"), std::string::npos);

    StretchReport squelched = heard;
    squelched.verdict = StretchVerdict::LinesSquelched;
    squelched.linesFound = 1;
    squelched.squelched = SquelchReason::LooseFewDashes;
    squelched.droppedText = "EISHE";
    squelched.snrDb = 3;
    EXPECT_EQ(describeStretch(squelched),
              "1.9-44.5 s: tone 576 Hz, 15 WPM, SNR +3 dB: no line: 1 line found and dropped: "
              "nearly without dashes, and keyed too loosely for a train of dots (\"EISHE\")");
}

} // namespace
