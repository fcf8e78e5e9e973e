// Tests of the streaming listener end to end on synthesised beacon audio: clean lines at
// several speeds and tones, a noisy and a fading signal under a character error limit,
// noise alone, any block size, any sample rate and samples that are not numbers.
#include "audio/synth/beacon_synth.h"
#include "audio/listener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;

std::vector<HeardLine> listen(const std::vector<float>& x, double rate, std::size_t block,
                              ListenHints hints = {}) {
    BeaconListener listener(rate, hints);
    std::vector<HeardLine> heard;
    for (std::size_t i = 0; i < x.size(); i += block) {
        listener.push(x.data() + i, std::min(block, x.size() - i));
        for (HeardLine& l : listener.takeLines())
            heard.push_back(std::move(l));
    }
    listener.finish();
    for (HeardLine& l : listener.takeLines())
        heard.push_back(std::move(l));
    return heard;
}

std::string joined(const std::vector<HeardLine>& lines) {
    std::string s;
    for (const HeardLine& l : lines)
        s += l.text + "\n";
    return s;
}

const std::vector<std::string> kLines = {"AS2 00 01 2A 0 0123 8F 0", "AS3 1 0 1 1 8C 0"};

struct CleanCase {
    double wpm;
    double toneHz;
    double rate;
};

class CleanLines : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanLines, DecodeExactly) {
    const CleanCase c = GetParam();
    synth::SynthOptions o;
    o.wpm = c.wpm;
    o.toneHz = c.toneHz;
    o.sampleRate = c.rate;
    o.snrDb = 20;
    o.weightMin = 2.8;
    o.weightMax = 3.2;
    o.speedChange = 0.03;
    const synth::Signal s = synth::synthesize(kLines, o, 11);
    const std::vector<HeardLine> heard = listen(s.samples, c.rate, 4096);
    ASSERT_EQ(heard.size(), kLines.size()) << joined(heard);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(synth::characterErrors(kLines[i], heard[i].text).errors, 0u) << heard[i].text;
        EXPECT_EQ(heard[i].confidence.size(), heard[i].text.size());
        EXPECT_NEAR(heard[i].startSeconds, s.lines[i].startSeconds, 0.2);
        EXPECT_NEAR(heard[i].endSeconds, s.lines[i].endSeconds, 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(SpeedsTonesRates, CleanLines,
                         ::testing::Values(CleanCase{10, 1000, 8000}, CleanCase{20, 300, 8000},
                                           CleanCase{30, 2500, 8000}, CleanCase{20, 1000, 48000},
                                           CleanCase{25, 700, 11025}));

TEST(Listener, ReportsToneAndSpeedOnceItHearsALine) {
    synth::SynthOptions o;
    o.wpm = 18;
    o.toneHz = 850;
    o.snrDb = 10;
    const synth::Signal s = synth::synthesize(kLines, o, 12);
    BeaconListener listener(s.sampleRate);
    EXPECT_EQ(listener.toneHz(), 0);
    EXPECT_EQ(listener.wpm(), 0);
    listener.push(s.samples.data(), s.samples.size());
    listener.finish();
    EXPECT_EQ(listener.takeLines().size(), 2u);
    EXPECT_NEAR(listener.toneHz(), 850, 5);
    EXPECT_NEAR(listener.wpm(), 18, 1.5);
}

TEST(Listener, NoisyLinesStayUnderTheErrorLimit) {
    // -6 dB in 2,500 Hz at 20 WPM, with the speed and weight changing from line to line.
    synth::SynthOptions o;
    o.snrDb = -6;
    o.speedChange = 0.03;
    o.weightMin = 2.7;
    o.weightMax = 3.3;
    const auto lines = synth::randomBeaconLines(21, 4);
    const synth::Signal s = synth::synthesize(lines, o, 21);
    const auto heard = listen(s.samples, s.sampleRate, 4096);
    EXPECT_LE(synth::characterErrorRate(s.text(), joined(heard)), 0.05) << joined(heard);
}

struct ImpairedCase {
    const char* name;
    double snrDb;
    double fadingHz;
    bool agc;
    double interfererOffsetHz;
    double limit;
};

class ImpairedLines : public ::testing::TestWithParam<ImpairedCase> {};

TEST_P(ImpairedLines, StayUnderTheirErrorLimit) {
    const ImpairedCase c = GetParam();
    synth::SynthOptions o;
    o.snrDb = c.snrDb;
    o.fadingHz = c.fadingHz;
    o.agc = c.agc;
    o.interfererOffsetHz = c.interfererOffsetHz;
    o.interfererDb = 0;
    o.sampleRate = 48000;
    const synth::Signal s = synth::synthesize(kLines, o, 22);
    const auto heard = listen(s.samples, s.sampleRate, 4096);
    EXPECT_LE(synth::characterErrorRate(s.text(), joined(heard)), c.limit) << c.name << "\n"
                                                                           << joined(heard);
}

INSTANTIATE_TEST_SUITE_P(Impairments, ImpairedLines,
                         ::testing::Values(ImpairedCase{"fading", 10, 0.3, false, 0, 0.2},
                                           ImpairedCase{"agc and interferer", 0, 0, true, -200,
                                                        0.05},
                                           ImpairedCase{"interferer", -3, 0, false, 120, 0.05}));

TEST(Listener, NoiseAloneGivesNoText) {
    for (bool agc : {false, true}) {
        synth::SynthOptions o;
        o.snrDb = 0;
        o.agc = agc;
        const synth::Signal s = synth::noiseOnly(60, o, 23);
        EXPECT_TRUE(listen(s.samples, s.sampleRate, 4096).empty()) << agc;
    }
}

TEST(Listener, AnyBlockSizeGivesTheSameLines) {
    synth::SynthOptions o;
    o.snrDb = 0;
    o.sampleRate = 44100;
    const synth::Signal s = synth::synthesize(kLines, o, 24);
    const auto whole = listen(s.samples, s.sampleRate, s.samples.size());
    ASSERT_EQ(whole.size(), 2u);
    for (std::size_t block : {1u, 7u, 333u, 65537u}) {
        const auto parts = listen(s.samples, s.sampleRate, block);
        ASSERT_EQ(parts.size(), whole.size()) << block;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].text, whole[i].text) << block;
            EXPECT_EQ(parts[i].confidence, whole[i].confidence) << block;
            EXPECT_DOUBLE_EQ(parts[i].startSeconds, whole[i].startSeconds) << block;
        }
    }
}

TEST(Listener, OddSamplesNeitherCrashNorDerailIt) {
    synth::SynthOptions o;
    o.snrDb = 10;
    const std::vector<std::string> lines = {"AS3 1 0 1 1 8C 0", "AS3 1 0 1 1 8C 0",
                                            "AS2 00 01 2A 0 0123 8F 0", "AS3 0 0 0 1 8D 1"};
    synth::Signal s = synth::synthesize(lines, o, 25);
    // Before the first line: not-a-number, infinities, huge values; the lines after them
    // must be heard again once the garbage has passed out of the averages.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < 4000; ++i)
        s.samples[i] = i % 4 == 0 ? nan : i % 4 == 1 ? inf : i % 4 == 2 ? -inf : 1e30f;
    const auto heard = listen(s.samples, s.sampleRate, 1000);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().text, lines.back()) << joined(heard);
}

TEST(Listener, SilenceASingleSampleAndNothingGiveNoLines) {
    {
        BeaconListener l(8000);
        l.finish();
        EXPECT_TRUE(l.takeLines().empty());
    }
    {
        BeaconListener l(44100);
        const float one = 0.5f;
        l.push(&one, 1);
        l.push(nullptr, 0);
        l.finish();
        EXPECT_TRUE(l.takeLines().empty());
    }
    {
        const std::vector<float> silence(8000 * 20, 0.0f);
        EXPECT_TRUE(listen(silence, 8000, 4096).empty());
    }
}

TEST(Listener, AbsurdRatesAreRefusedQuietly) {
    std::mt19937 rng(26);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(20000);
    for (float& v : x)
        v = u(rng);
    for (double rate :
         {0.0, -8000.0, 1.0, 999.0, 1e7, 1e300, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        BeaconListener l(rate, {std::numeric_limits<double>::quiet_NaN(), -5});
        l.push(x.data(), x.size());
        l.finish();
        EXPECT_TRUE(l.takeLines().empty()) << rate;
        EXPECT_EQ(l.toneHz(), 0) << rate;
    }
    // The edges of the accepted range work.
    for (double rate : {1000.0, 192000.0}) {
        BeaconListener l(rate);
        l.push(x.data(), x.size());
        l.finish();
        EXPECT_TRUE(l.takeLines().empty()) << rate;
    }
}

TEST(Listener, WrongHintsDoNotStopIt) {
    synth::SynthOptions o;
    o.snrDb = 10;
    o.wpm = 25;
    o.toneHz = 1500;
    const synth::Signal s = synth::synthesize(kLines, o, 27);
    const auto heard = listen(s.samples, s.sampleRate, 4096, {12, 600});
    EXPECT_LE(synth::characterErrorRate(s.text(), joined(heard)), 0.02) << joined(heard);
}

} // namespace

// Listening live, each line comes out on its own within a second of its end in the stream
// (counted in samples pushed, so the check does not depend on the machine; scripts/bench_live
// measures the latency through a sound server), and as exactly as from a recording. A sound
// server gives digital silence until something plays; the first line then begins before
// the tone is found.
TEST(Listener, LiveLinesComeOutAsTheyEnd) {
    struct Case {
        double wpm;
        double silenceSeconds;
    };
    for (const Case c : {Case{15, 0}, Case{20, 0}, Case{30, 0}, Case{20, 2.5}}) {
        synth::SynthOptions o;
        o.sampleRate = 48000;
        o.wpm = c.wpm;
        o.snrDb = 10;
        o.leadSeconds = 2;
        const synth::Signal s = synth::synthesize(kLines, o, 3);
        std::vector<float> stream(static_cast<std::size_t>(c.silenceSeconds * o.sampleRate));
        stream.insert(stream.end(), s.samples.begin(), s.samples.end());
        ListenHints hints;
        hints.live = true;
        BeaconListener listener(o.sampleRate, hints);
        const std::size_t block = 960; // 20 ms, as the sound card delivers them
        std::vector<double> late;
        std::string heard;
        for (std::size_t i = 0; i < stream.size(); i += block) {
            listener.push(stream.data() + i, std::min(block, stream.size() - i));
            for (const HeardLine& l : listener.takeLines()) {
                const double now = double(std::min(i + block, stream.size())) / o.sampleRate;
                heard += l.text + "\n";
                if (late.size() < s.lines.size())
                    late.push_back(now - c.silenceSeconds - s.lines[late.size()].endSeconds);
            }
        }
        const std::string what = std::to_string(int(c.wpm)) + " WPM after " +
                                 std::to_string(c.silenceSeconds) + " s of silence";
        EXPECT_EQ(late.size(), kLines.size()) << what;
        for (const double seconds : late)
            EXPECT_LE(seconds, 1.0) << what;
        EXPECT_EQ(synth::characterErrorRate(s.text(), heard), 0) << what << "\n" << heard;
    }
}
