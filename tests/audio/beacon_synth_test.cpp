// Tests of the test-signal synthesiser and the character error rate.
#include "audio/synth/beacon_synth.h"
#include "decode/frame_decoder.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

using namespace kestavo::audio::synth;

double meanPower(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return sum / double(to - from);
}

// Power of the component at `hz` (a sinusoid of amplitude a gives a*a/2).
double tonePower(const std::vector<float>& x, double fs, double hz) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double p = 2 * std::numbers::pi * hz * double(i) / fs;
        re += x[i] * std::cos(p);
        im += x[i] * std::sin(p);
    }
    const double n = double(x.size());
    return 2 * (re * re + im * im) / (n * n);
}

TEST(BeaconSynth, RandomFramesAreFramesOfTheirKind) {
    std::mt19937_64 rng(7);
    const std::pair<BeaconKind, kestavo::LineKind> kinds[] = {
        {BeaconKind::AS2, kestavo::LineKind::AS2},  {BeaconKind::AS3, kestavo::LineKind::AS3},
        {BeaconKind::AS4, kestavo::LineKind::AS4},  {BeaconKind::AS5, kestavo::LineKind::AS5},
        {BeaconKind::AS1, kestavo::LineKind::Text},
    };
    for (const auto& [kind, expected] : kinds) {
        for (bool spaced : {false, true}) {
            for (int i = 0; i < 20; ++i) {
                const std::string line = randomBeaconLine(rng, kind, spaced);
                kestavo::CompactLine compact;
                EXPECT_EQ(kestavo::classifyLine(QString::fromStdString(line), compact), expected)
                    << line;
                for (char c : line)
                    EXPECT_TRUE(c == ' ' || !morseCode(c).empty()) << line;
            }
        }
    }
    std::mt19937_64 again(7);
    EXPECT_EQ(randomBeaconLine(again, BeaconKind::AS2, true).size(), 17u + 5u);
}

TEST(BeaconSynth, LinesOfEveryKindAppear) {
    const std::vector<std::string> lines = randomBeaconLines(3, 60);
    ASSERT_EQ(lines.size(), 60u);
    for (const char* tag : {"AS1", "AS2", "AS3", "AS4", "AS5"})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with(tag);
        })) << tag;
    EXPECT_EQ(randomBeaconLines(3, 60), lines);
    EXPECT_NE(randomBeaconLines(4, 60), lines);
}

TEST(BeaconSynth, TimingFollowsTheUnitAndTheWeight) {
    SynthOptions o;
    o.wpm = 20; // 60 ms units
    o.leadSeconds = 0.5;
    // PARIS without its final word gap: 43 units at weight 3; its four dashes add 4 × 0.3
    // units at weight 3.3; the blank is a word gap of 7 units in place of 3.
    struct Case {
        const char* text;
        double weight;
        double units;
    } cases[] = {{"PARIS", 3.0, 43}, {"PARIS", 3.3, 43 + 4 * 0.3}, {"E E", 3.0, 9}};
    for (const Case& c : cases) {
        o.weightMin = o.weightMax = c.weight;
        const Signal s = synthesize({c.text}, o, 1);
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_NEAR(s.lines[0].startSeconds, 0.5, 1e-9);
        EXPECT_NEAR(s.lines[0].endSeconds - s.lines[0].startSeconds, c.units * 0.06, 1e-9)
            << c.text;
        // Key-down energy sits where the line is and nowhere else.
        const auto at = [&](double t) { return static_cast<std::size_t>(t * s.sampleRate); };
        EXPECT_EQ(meanPower(s.samples, 0, at(0.49)), 0.0);
        EXPECT_EQ(meanPower(s.samples, at(s.lines[0].endSeconds + 0.01), s.samples.size()), 0.0);
        EXPECT_GT(meanPower(s.samples, at(0.5), at(0.56)), 0.02);
    }
}

// Reads a clean signal back by its envelope: power per 1 ms window against half the peak,
// runs of key-down and key-up measured in units.
std::string readByEnvelope(const Signal& s, double wpm) {
    const auto window = static_cast<std::size_t>(s.sampleRate / 1000);
    std::vector<bool> on;
    for (std::size_t i = 0; i + window <= s.samples.size(); i += window)
        on.push_back(meanPower(s.samples, i, i + window) > 0.5 * 0.25 * 0.25 / 2);
    const double unitMs = 1200 / wpm;
    std::string text, code;
    auto flush = [&] {
        for (char c = ' '; c <= 'Z'; ++c)
            if (!code.empty() && morseCode(c) == code)
                text += c;
        code.clear();
    };
    std::size_t i = 0;
    while (i < on.size() && !on[i])
        ++i;
    while (i < on.size()) {
        std::size_t j = i;
        while (j < on.size() && on[j] == on[i])
            ++j;
        const double units = double(j - i) / unitMs;
        if (on[i]) {
            code += units < 2 ? '.' : '-';
        } else if (units >= 2 || j == on.size()) {
            flush();
            if (units >= 5 && j < on.size())
                text += ' ';
        }
        i = j;
    }
    flush();
    return text;
}

TEST(BeaconSynth, CleanSignalReadsBackByItsEnvelope) {
    const std::vector<std::string> lines = {"AS2 00 01 2A 0 0123 8F 0", "AS1 /=?.,- 0123456789",
                                            "AS1 ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    for (double wpm : {10.0, 20.0, 30.0}) {
        SynthOptions o;
        o.wpm = wpm;
        o.weightMin = o.weightMax = 2.7;
        for (const std::string& line : lines)
            EXPECT_EQ(readByEnvelope(synthesize({line}, o, 1), wpm), line) << wpm;
    }
}

TEST(BeaconSynth, SpeedWeightPauseAndDriftStayInTheirRanges) {
    SynthOptions o;
    o.wpm = 25;
    o.speedChange = 0.04;
    o.weightMin = 2.7;
    o.weightMax = 3.3;
    o.driftHzPerSecond = 2;
    o.pauseMinSeconds = 2;
    o.pauseMaxSeconds = 4;
    o.sampleRate = 6000;
    const Signal s = synthesize(randomBeaconLines(11, 12), o, 5);
    ASSERT_EQ(s.lines.size(), 12u);
    double lo = 1e9, hi = 0;
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const SentLine& l = s.lines[i];
        EXPECT_GE(l.wpm, 24.0);
        EXPECT_LE(l.wpm, 26.0);
        EXPECT_GE(l.weight, 2.7);
        EXPECT_LE(l.weight, 3.3);
        EXPECT_NEAR(l.toneHz, 1000 + 2 * l.startSeconds, 1e-9);
        if (i > 0) {
            const double pause = l.startSeconds - s.lines[i - 1].endSeconds;
            EXPECT_GE(pause, 2.0);
            EXPECT_LE(pause, 4.0);
        }
        lo = std::min(lo, l.wpm);
        hi = std::max(hi, l.wpm);
    }
    EXPECT_GT(hi - lo, 0.5); // the speed does change from line to line
    EXPECT_EQ(s.text().substr(0, s.lines[0].text.size()), s.lines[0].text);
}

TEST(BeaconSynth, NoisePowerIn2500HzMatchesTheSnr) {
    for (double fs : {8000.0, 48000.0}) {
        SynthOptions o;
        o.sampleRate = fs;
        o.snrDb = -6;
        const Signal s = noiseOnly(20, o, 2);
        const double carrier = o.amplitude * o.amplitude / 2;
        const double noiseIn2500 = meanPower(s.samples, 0, s.samples.size()) * 2500 / (fs / 2);
        EXPECT_NEAR(10 * std::log10(carrier / noiseIn2500), -6.0, 0.1) << fs;
    }
}

TEST(BeaconSynth, KeyingMakesNoClicks) {
    // At 300 Hz a sinusoid of amplitude a moves at most 0.24 a between samples at 8 kHz;
    // a hard key edge would jump by up to a.
    SynthOptions o;
    o.toneHz = 300;
    const auto largestStep = [](const Signal& s) {
        float m = 0;
        for (std::size_t i = 1; i < s.samples.size(); ++i)
            m = std::max(m, std::abs(s.samples[i] - s.samples[i - 1]));
        return m;
    };
    EXPECT_LT(largestStep(synthesize({"AS3 1 0 1 1 8C 0"}, o, 1)), 0.245 * o.amplitude);
    o.riseSeconds = 0;
    EXPECT_GT(largestStep(synthesize({"AS3 1 0 1 1 8C 0"}, o, 1)), 0.3 * o.amplitude);
}

TEST(BeaconSynth, RayleighFadingKeepsTheMeanPowerAndFadesDeeply) {
    SynthOptions o;
    o.wpm = 0.02; // one dash of three minutes: a steady carrier to watch fade
    o.fadingHz = 1;
    const Signal s = synthesize({"T"}, o, 9);
    const auto second = static_cast<std::size_t>(o.sampleRate);
    const std::size_t from = static_cast<std::size_t>(s.lines[0].startSeconds) * second + second;
    const std::size_t to = static_cast<std::size_t>(s.lines[0].endSeconds) * second - second;
    std::vector<double> windows;
    for (std::size_t i = from; i + second / 10 <= to; i += second / 10)
        windows.push_back(meanPower(s.samples, i, i + second / 10));
    double mean = 0;
    for (double w : windows)
        mean += w;
    mean /= double(windows.size());
    const double carrier = o.amplitude * o.amplitude / 2;
    EXPECT_NEAR(mean / carrier, 1.0, 0.3);
    const double below = double(
        std::count_if(windows.begin(), windows.end(), [&](double w) { return w < 0.1 * carrier; }));
    // Rayleigh: P(power < 0.1 of the mean) = 1 - exp(-0.1) = 9.5 %.
    EXPECT_GT(below / double(windows.size()), 0.03);
    EXPECT_LT(below / double(windows.size()), 0.2);
}

TEST(BeaconSynth, AgcEvensOutTheLevel) {
    SynthOptions o;
    o.agc = true;
    o.snrDb = 10;
    std::vector<double> levels;
    for (double a : {0.01, 0.5}) {
        o.amplitude = a;
        const Signal s = synthesize({"TTT"}, o, 4);
        const auto at = [&](double t) { return static_cast<std::size_t>(t * s.sampleRate); };
        // Inside the first dash, past the attack.
        const double start = s.lines[0].startSeconds;
        levels.push_back(meanPower(s.samples, at(start + 0.02), at(start + 0.17)));
        // In the quiet lead the AGC lifts the noise to about the same level.
        EXPECT_GT(meanPower(s.samples, 0, at(0.9)), 0.2 * levels.back());
    }
    EXPECT_NEAR(levels[0] / levels[1], 1.0, 0.05);
}

TEST(BeaconSynth, InterfererSitsAtItsOffsetAndLevel) {
    SynthOptions o;
    o.interfererOffsetHz = -200;
    o.interfererDb = -6;
    const Signal s = noiseOnly(2, o, 1);
    const double carrier = o.amplitude * o.amplitude / 2;
    EXPECT_NEAR(10 * std::log10(tonePower(s.samples, o.sampleRate, 800) / carrier), -6.0, 0.1);
    EXPECT_LT(tonePower(s.samples, o.sampleRate, 1000), 1e-6 * carrier);
}

TEST(BeaconSynth, SameSeedSameSignal) {
    SynthOptions o;
    o.snrDb = 0;
    o.fadingHz = 0.3;
    o.speedChange = 0.05;
    const std::vector<std::string> lines = randomBeaconLines(1, 2);
    const Signal a = synthesize(lines, o, 77);
    EXPECT_EQ(synthesize(lines, o, 77).samples, a.samples);
    EXPECT_NE(synthesize(lines, o, 78).samples, a.samples);
}

TEST(BeaconSynth, BadOptionsAreRefused) {
    SynthOptions o;
    o.wpm = 0;
    EXPECT_THROW(synthesize({"E"}, o, 1), std::invalid_argument);
    o = {};
    o.sampleRate = 4000;
    o.snrDb = 0;
    EXPECT_THROW(noiseOnly(1, o, 1), std::invalid_argument);
}

TEST(BeaconSynth, OggVorbisRoundTripKeepsTheTone) {
    SynthOptions o;
    o.sampleRate = 48000;
    const Signal s = synthesize({"AS3 1 0 1 1 8C 0"}, o, 1);
    const std::vector<float> back = oggVorbisRoundTrip(s.samples, s.sampleRate);
    ASSERT_EQ(back.size(), s.samples.size());
    EXPECT_NE(back, s.samples); // lossy
    double err = 0;
    for (std::size_t i = 0; i < back.size(); ++i)
        err += double(back[i] - s.samples[i]) * (back[i] - s.samples[i]);
    const double signal = meanPower(s.samples, 0, s.samples.size()) * double(back.size());
    EXPECT_LT(err / signal, 0.01);
    // A pass's length in one piece: the encoder must not be handed it all at once.
    o.snrDb = 0;
    const Signal pass = noiseOnly(90, o, 2);
    EXPECT_EQ(oggVorbisRoundTrip(pass.samples, pass.sampleRate).size(), pass.samples.size());
}

TEST(CharacterErrorRate, CountsEditsIgnoringBlanksAndCase) {
    struct Case {
        const char* sent;
        const char* heard;
        std::size_t errors;
        std::size_t chars;
    } cases[] = {
        {"AS2 00 01 2A 0", "AS200012A0", 0, 10}, // blanks do not count
        {"AS1 HELLO", "as1\nhel lo", 0, 8},      // nor line breaks or case
        {"ABCD", "ABXD", 1, 4},                  // substitution
        {"ABCD", "ABD", 1, 4},                   // deletion
        {"ABCD", "ABXXCD", 2, 4},                // insertions
        {"ABCD", "", 4, 4},
        {"", "EEE", 3, 0},
        {"", "", 0, 0},
        {"KITTEN", "SITTING", 3, 6},
    };
    for (const Case& c : cases) {
        const CharacterErrors e = characterErrors(c.sent, c.heard);
        EXPECT_EQ(e.errors, c.errors) << c.sent << " / " << c.heard;
        EXPECT_EQ(e.sent, c.chars) << c.sent;
    }
    EXPECT_DOUBLE_EQ(characterErrorRate("ABCD", "ABXD"), 0.25);
    EXPECT_DOUBLE_EQ(characterErrorRate("", "EEE"), 3.0);
    CharacterErrors sum = characterErrors("ABCD", "ABD");
    sum += characterErrors("EFGHIJ", "EFGHIJ");
    EXPECT_DOUBLE_EQ(sum.rate(), 0.1);
}

} // namespace
