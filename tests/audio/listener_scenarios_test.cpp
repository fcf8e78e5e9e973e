// The streaming listener end to end on synthesised beacon audio: a table of signals (clean
// lines at many speeds, tones, weights and rates; noise, fading, drift, an AGC and an
// interferer; noise alone) with what each must give, and beside it the tone and speed it
// reports, any block size, odd samples, absurd rates, wrong hints, live lines as they end
// and recordings in FLAC and Ogg Vorbis.
#include "audio/listener.h"
#include "audio/sound/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/receiver_zoo.h"
#include "audio/synth/recording_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

// Block size 0: the samples go in blocks of uneven sizes.
constexpr std::size_t kUneven = 0;

// What came out of a listener: the lines, and for each the number of samples pushed when it
// came out (all of them for a line that only finish() put out).
struct Heard {
    std::vector<HeardLine> lines;
    std::vector<std::size_t> outAt;

    std::string text() const {
        std::string s;
        for (const HeardLine& l : lines)
            s += l.text + '\n';
        return s;
    }
};

// Pushes `x` in blocks of `block` samples (kUneven: 1, 4096, 333, 10000 and 17 in turn),
// taking the lines as they come out, then finishes the stream.
Heard pushAndCollect(BeaconListener& listener, std::span<const float> x, std::size_t block) {
    static constexpr std::size_t kUnevenSizes[] = {1, 4096, 333, 10000, 17};
    Heard heard;
    const auto take = [&](std::size_t pushed) {
        for (HeardLine& l : listener.takeLines()) {
            heard.lines.push_back(std::move(l));
            heard.outAt.push_back(pushed);
        }
    };
    std::size_t at = 0;
    for (std::size_t k = 0; at < x.size(); ++k) {
        const std::size_t size = block == kUneven ? kUnevenSizes[k % 5] : block;
        const std::size_t n = std::min(size, x.size() - at);
        listener.push(x.data() + at, n);
        at += n;
        take(at);
    }
    listener.finish();
    take(x.size());
    return heard;
}

Heard listen(std::span<const float> x, double rate, std::size_t block, ListenHints hints = {}) {
    BeaconListener listener(rate, hints);
    return pushAndCollect(listener, x, block);
}

std::string withoutBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

std::vector<std::string> compact(const std::vector<std::string>& lines) {
    std::vector<std::string> t;
    for (const std::string& l : lines)
        t.push_back(withoutBlanks(l));
    return t;
}

std::vector<std::string> compact(const std::vector<HeardLine>& lines) {
    std::vector<std::string> t;
    for (const HeardLine& l : lines)
        t.push_back(withoutBlanks(l.text));
    return t;
}

// Two frames as the beacon sends them.
const std::vector<std::string> kFrames = {"AS2 00 01 2A 0 0123 8F 0", "AS3 1 0 1 1 8C 0"};

// What a scenario must hear.
struct Demand {
    enum class Kind { SentLines, CerAtMost, NoLines };
    Kind kind = Kind::NoLines;
    // SentLines: how far (seconds) each line may start and end from where it was sent.
    // CerAtMost: the highest character error rate.
    double limit = 0;
    // CerAtMost: the sent text must have more characters than this for the rate to mean
    // something.
    std::size_t moreSentThan = 0;
};

// Every line as sent (blanks aside), each starting and ending within `seconds` of where it
// was sent.
Demand sentLines(double seconds) {
    return {Demand::Kind::SentLines, seconds};
}

Demand cerAtMost(double rate, std::size_t moreSentThan = 0) {
    return {Demand::Kind::CerAtMost, rate, moreSentThan};
}

Demand noLines() {
    return {Demand::Kind::NoLines};
}

struct Scenario {
    std::string name = {};
    SynthOptions options = {};
    // The lines keyed; none: 60 seconds of the options' noise alone.
    std::vector<std::string> lines = {};
    std::uint64_t seed = 0;
    ListenHints hints = {};
    std::size_t block = kUneven;
    Demand demand = {};
};

// Names the scenario in test listings.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class ListenerScenario : public testing::TestWithParam<Scenario> {};

TEST_P(ListenerScenario, HearsWhatItMust) {
    const Scenario& c = GetParam();
    const Signal s =
        c.lines.empty() ? noiseOnly(60, c.options, c.seed) : synthesize(c.lines, c.options, c.seed);
    const Heard heard = listen(s.samples, s.sampleRate, c.block, c.hints);
    for (const HeardLine& l : heard.lines)
        EXPECT_EQ(l.confidence.size(), l.text.size()) << l.text;
    switch (c.demand.kind) {
    case Demand::Kind::SentLines:
        ASSERT_EQ(compact(heard.lines), compact(c.lines)) << heard.text();
        for (std::size_t i = 0; i < heard.lines.size(); ++i) {
            EXPECT_NEAR(heard.lines[i].startSeconds, s.lines[i].startSeconds, c.demand.limit);
            EXPECT_NEAR(heard.lines[i].endSeconds, s.lines[i].endSeconds, c.demand.limit);
        }
        break;
    case Demand::Kind::CerAtMost: {
        const CharacterErrors e = characterErrors(s.text(), heard.text());
        EXPECT_GT(e.sent, c.demand.moreSentThan);
        EXPECT_LE(e.rate(), c.demand.limit) << e.errors << " errors in " << e.sent << "\n"
                                            << heard.text();
        break;
    }
    case Demand::Kind::NoLines:
        EXPECT_TRUE(heard.lines.empty()) << heard.text();
        break;
    }
}

std::vector<Scenario> scenarios() {
    // Random lines keyed cleanly at a steady weight (light: dashes under three dots long,
    // heavy: over), each line's speed within 3 % of the base; line times within half a
    // second.
    const auto clean = [](std::string name, double wpm, double toneHz, double rate, double weight,
                          std::uint64_t linesSeed, std::uint64_t seed) {
        return Scenario{.name = std::move(name),
                        .options = {.sampleRate = rate,
                                    .wpm = wpm,
                                    .speedChange = 0.03,
                                    .weightMin = weight,
                                    .weightMax = weight,
                                    .toneHz = toneHz},
                        .lines = randomBeaconLines(linesSeed, 3),
                        .seed = seed,
                        .demand = sentLines(0.5)};
    };
    // The two frames at 20 dB, the weight and speed changing from line to line; line times
    // within 0.2 seconds.
    const auto frames = [](std::string name, double wpm, double toneHz, double rate) {
        return Scenario{.name = std::move(name),
                        .options = {.sampleRate = rate,
                                    .wpm = wpm,
                                    .speedChange = 0.03,
                                    .weightMin = 2.8,
                                    .weightMax = 3.2,
                                    .toneHz = toneHz,
                                    .snrDb = 20},
                        .lines = kFrames,
                        .seed = 11,
                        .block = 4096,
                        .demand = sentLines(0.2)};
    };
    // The two frames at 48 kHz under one impairment.
    const auto impaired = [](std::string name, double snrDb, double fadingHz, bool agc,
                             double interfererOffsetHz, double limit) {
        return Scenario{.name = std::move(name),
                        .options = {.sampleRate = 48000,
                                    .snrDb = snrDb,
                                    .fadingHz = fadingHz,
                                    .agc = agc,
                                    .interfererOffsetHz = interfererOffsetHz,
                                    .interfererDb = 0},
                        .lines = kFrames,
                        .seed = 22,
                        .block = 4096,
                        .demand = cerAtMost(limit)};
    };
    // A minute of noise alone.
    const auto noise = [](std::string name, double snrDb, bool agc, double rate, std::uint64_t seed,
                          std::size_t block) {
        return Scenario{.name = std::move(name),
                        .options = {.sampleRate = rate, .snrDb = snrDb, .agc = agc},
                        .seed = seed,
                        .block = block,
                        .demand = noLines()};
    };
    return {
        clean("clean_8wpm_700hz_8000", 8, 700, 8000, 3.0, 100, 1),
        clean("clean_10wpm_400hz_8000", 10, 400, 8000, 3.0, 101, 2),
        clean("clean_12wpm_700hz_11025_light", 12, 700, 11025, 2.7, 102, 3),
        clean("clean_16wpm_2400hz_8000_heavy", 16, 2400, 8000, 3.3, 103, 4),
        clean("clean_20wpm_1000hz_48000", 20, 1000, 48000, 3.0, 104, 5),
        clean("clean_25wpm_1800hz_16000_light", 25, 1800, 16000, 2.8, 105, 6),
        clean("clean_30wpm_550hz_8000_heavy", 30, 550, 8000, 3.2, 106, 7),
        clean("clean_35wpm_300hz_8000", 35, 300, 8000, 3.0, 107, 8),
        clean("clean_40wpm_2500hz_22050_light", 40, 2500, 22050, 2.7, 108, 9),

        frames("frames_20db_10wpm_1000hz_8000", 10, 1000, 8000),
        frames("frames_20db_20wpm_300hz_8000", 20, 300, 8000),
        frames("frames_20db_30wpm_2500hz_8000", 30, 2500, 8000),
        frames("frames_20db_20wpm_1000hz_48000", 20, 1000, 48000),
        frames("frames_20db_25wpm_700hz_11025", 25, 700, 11025),

        // 60 Hz of drift over the signal, an AGC and an interferer 6 dB down, at 10 dB.
        {.name = "drift_agc_interferer_10db",
         .options = {.sampleRate = 48000,
                     .toneHz = 950,
                     .driftHzPerSecond = 3,
                     .snrDb = 10,
                     .agc = true,
                     .interfererOffsetHz = 250,
                     .interfererDb = -6},
         .lines = randomBeaconLines(7, 4),
         .seed = 3,
         .demand = sentLines(0.5)},
        // Clean lines and hints that are right.
        {.name = "hinted_22wpm_1300hz",
         .options = {.wpm = 22, .toneHz = 1300},
         .lines = randomBeaconLines(5, 2),
         .seed = 5,
         .hints = {.wpm = 22, .toneHz = 1300},
         .demand = sentLines(0.5)},

        // Noise in 2,500 Hz stronger than the carrier, the speed and weight changing from
        // line to line.
        {.name = "noisy_minus3db_8_lines",
         .options = {.speedChange = 0.03, .weightMin = 2.7, .weightMax = 3.3, .snrDb = -3},
         .lines = randomBeaconLines(21, 8),
         .seed = 21,
         .demand = cerAtMost(0.03, 100)},
        {.name = "noisy_minus6db_4_lines",
         .options = {.speedChange = 0.03, .weightMin = 2.7, .weightMax = 3.3, .snrDb = -6},
         .lines = randomBeaconLines(21, 4),
         .seed = 21,
         .block = 4096,
         .demand = cerAtMost(0.05)},

        impaired("frames_fading_10db", 10, 0.3, false, 0, 0.2),
        // Fades of a few hundred ms, as a tumbling satellite gives: each element is heard at
        // the level around it, not at the line's.
        {.name = "fading_1hz_10db",
         .options = {.snrDb = 10, .fadingHz = 1},
         .lines = randomBeaconLines(22, 6),
         .seed = 22,
         .demand = cerAtMost(0.15)},
        // A satellite's Doppler, 1,000 Hz in all and 30 Hz/s at mid-pass, with the tone
        // moving on through the pauses between lines: followed, not lost at each line's start.
        {.name = "doppler_s_curve_0db",
         .options = {.toneHz = 1500,
                     .snrDb = 0,
                     .sCurve = {.peakHzPerSecond = -30, .swingHz = 1000}},
         .lines = randomBeaconLines(23, 5),
         .seed = 23,
         .demand = cerAtMost(0.02)},
        // The receiver retuned in the middle of lines, by 120 Hz up and by 250 Hz down: the
        // tone moves with it at once, and no more than a character is lost at a step.
        {.name = "retune_steps_0db",
         .options = {.snrDb = 0, .retunes = {{8, 120}, {20, -250}}},
         .lines = randomBeaconLines(24, 4),
         .seed = 24,
         .demand = cerAtMost(0.04)},
        // The carrier hops 100 to 150 Hz away for a character or two and comes back (a
        // transmitter whose frequency jumps while keyed): the elements sent away are heard.
        {.name = "tone_hops_10db",
         .options = {.snrDb = 10,
                     .retunes = {{5, 130},
                                 {5.4, -130},
                                 {9, -110},
                                 {9.6, 110},
                                 {14, 150},
                                 {14.3, -150},
                                 {19, -100},
                                 {19.7, 100},
                                 {24, 120},
                                 {24.5, -120}}},
         .lines = randomBeaconLines(26, 4),
         .seed = 26,
         .demand = cerAtMost(0.02)},
        // A steady carrier 300 Hz below, 20 dB over the beacon heard at +10 dB.
        {.name = "steady_carrier_20db_over_10db",
         .options = {.snrDb = 10, .interfererOffsetHz = -300, .interfererDb = 20},
         .lines = randomBeaconLines(25, 4),
         .seed = 25,
         .demand = cerAtMost(0.02)},
        impaired("frames_agc_interferer_0db", 0, 0, true, -200, 0.05),
        impaired("frames_interferer_minus3db", -3, 0, false, 120, 0.05),

        // Plain text, not a beacon line, sent with the pauses between characters and words
        // twice as long: heard as sent, with no tag read into the noise before it and no
        // character read into its long pauses.
        {.name = "plain_text_long_pauses_10db",
         .options = {.snrDb = 10, .gapStretch = 2},
         .lines = {"CQ CQ DE PA3XYZ PA3XYZ K", "TNX FER QSO ES 73"},
         .seed = 31,
         .demand = sentLines(0.5)},
        // Plain text, with no tag to read into the noise before a line.
        {.name = "plain_text_10db",
         .options = {.snrDb = 10},
         .lines = {"CQ CQ DE RT8O RT8O K", "UR RST 5NN 5NN BK", "QSB AGN CALL NAME",
                   "DE PA3XYZ TU 73 SK", "TNX FER QSO ES 73"},
         .seed = 32,
         .demand = cerAtMost(0.04, 60)},
        // Another station 400 Hz up, 10 dB stronger, sending plain text: once one of its
        // lines is heard, the beacon is followed.
        {.name = "stronger_station_beside_10db",
         .options = {.snrDb = 10, .otherCw = {.offsetHz = 400, .db = 10}},
         .lines = randomBeaconLines(51, 8),
         .seed = 51,
         .demand = cerAtMost(0.3, 100)},
        // Four static crashes a second, 30 dB over the noise.
        {.name = "static_crashes_10db",
         .options = {.snrDb = 10, .crashes = {.perSecond = 4, .overNoiseDb = 30}},
         .lines = randomBeaconLines(41, 6),
         .seed = 41,
         .demand = cerAtMost(0.2, 100)},
        // The same at 0 dB: the crashes' frames do not count towards the noise, so the
        // beacon is not weighed against them.
        {.name = "static_crashes_0db",
         .options = {.snrDb = 0, .crashes = {.perSecond = 4, .overNoiseDb = 30}},
         .lines = randomBeaconLines(43, 8),
         .seed = 43,
         .demand = cerAtMost(0.1, 100)},

        noise("noise_0db", 0, false, 8000, 11, kUneven),
        noise("noise_minus20db", -20, false, 8000, 11, kUneven),
        noise("noise_0db_agc_48000", 0, true, 48000, 11, kUneven),
        noise("noise_0db_blocks_4096", 0, false, 8000, 23, 4096),
        noise("noise_0db_agc_blocks_4096", 0, true, 8000, 23, 4096),
        // No keyed tone, only steady carriers over the noise: nothing is keyed, and nothing
        // is heard, not even while the search wanders onto a carrier.
        {.name = "noise_steady_carrier_20db",
         .options = {.snrDb = 0, .interfererOffsetHz = 300, .interfererDb = 20},
         .seed = 31,
         .demand = noLines()},
        {.name = "noise_steady_carrier_close_10db",
         .options = {.snrDb = 0, .interfererOffsetHz = -80, .interfererDb = 10},
         .seed = 32,
         .demand = noLines()},
    };
}

INSTANTIATE_TEST_SUITE_P(Signals, ListenerScenario, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return info.param.name;
                         });

TEST(Listener, ReportsToneAndSpeedOnceItHearsALine) {
    SynthOptions o;
    o.wpm = 18;
    o.toneHz = 850;
    o.snrDb = 10;
    const Signal s = synthesize(kFrames, o, 12);
    BeaconListener listener(s.sampleRate);
    EXPECT_EQ(listener.toneHz(), 0);
    EXPECT_EQ(listener.wpm(), 0);
    EXPECT_EQ(pushAndCollect(listener, s.samples, s.samples.size()).lines.size(), 2u);
    EXPECT_NEAR(listener.toneHz(), 850, 5);
    EXPECT_NEAR(listener.wpm(), 18, 1.5);
}

// Ten minutes of noise behind a 500 Hz CW filter: the search settles on the noise now and
// then, and a drift learnt there once carried the tone on, out of the passband into the
// filter's silence, where the noise was read as hundreds of characters.
TEST(Listener, ADriftLearntInNoiseFades) {
    const Signal s = noiseOnly(600, receiverCondition("cw500-skirts"), 0, 101);
    BeaconListener listener(s.sampleRate);
    listener.push(s.samples.data(), s.samples.size());
    listener.finish();
    for (const HeardLine& l : listener.takeLines())
        ADD_FAILURE() << l.startSeconds << " s: " << l.text;
}

// A strong beacon behind a CW filter far from 1 kHz, after seconds of noise alone: until the
// tone was found, the noise was measured beside 1 kHz or beside a tone taken in error, out
// on the filter's silent skirt, and that noise was kept for the frames the tone found holds
// for. Mixed against it, the noise before the first line stood hundreds of times over the
// keying, the stretch's timing came out as noise's and nothing was printed.
TEST(Listener, ABeaconBehindAFilterAfterSecondsOfNoiseIsHeard) {
    for (const char* name : {"cw500-brickwall", "cw250-skirts"}) {
        ReceiverCondition c = receiverCondition(name);
        c.options.toneHz = 600;
        c.options.wpm = 12;
        c.options.leadSeconds = 3;
        for (std::uint64_t seed : {7, 8}) {
            const Signal s = synthesize(kFrames, c, 20, seed);
            const Heard heard = listen(s.samples, s.sampleRate, kUneven);
            EXPECT_EQ(compact(heard.lines), compact(kFrames)) << name << " seed " << seed;
        }
    }
}

// A strong contact near the top of a CW filter that does not sit centred on it (400 to 850
// Hz, the tone at 740), behind a receiver's AGC: above the filter the band is near silence,
// and the keyed tone's leakage there rises and falls with the keying by thousands of times
// that silence, while the AGC pumps the noise inside the filter against the keying. Those
// bins looked more keyed than the tone itself, the search locked there, and the first line
// went unheard.
TEST(Listener, ATonesLeakageIntoAFiltersSilenceIsNotATone) {
    for (const Passband::Shape shape : {Passband::Shape::BrickWall, Passband::Shape::Butterworth}) {
        SynthOptions o;
        o.toneHz = 740;
        o.wpm = 22;
        o.snrDb = 15;
        o.passband.shape = shape;
        o.passband.lowHz = 400;
        o.passband.highHz = 850;
        o.receiverAgc = {0.005, 0.2, 0.05, 0.3};
        o.leadSeconds = 0.3;
        const std::vector<std::string> text = {"CQ CQ DE QZ9QZ QZ9QZ K",
                                               "QZ9QZ DE QZ1ZQ UR RST 599 K"};
        const Signal s = synthesize(text, o, 11);
        const Heard heard = listen(s.samples, s.sampleRate, kUneven);
        EXPECT_LE(characterErrorRate(s.text(), heard.text()), 0.1) << heard.text();
    }
}

// Noise that keys a tone of its own: a codec's artefacts, an AGC pumping on static, crashes
// ringing in a narrow filter. Their runs fit no Morse timing, and nothing comes out; the
// codec's and the AGC's noise here printed lines of garbage before.
TEST(Listener, NoiseThatKeysATonePrintsNothing) {
    for (const char* kind : {"mp3-8kbps", "agc-fast-static", "static-crashes-20/s-cw500"}) {
        const Signal s = noiseOnly(120, receiverCondition(kind), 0, 102);
        BeaconListener listener(s.sampleRate);
        listener.push(s.samples.data(), s.samples.size());
        listener.finish();
        for (const HeardLine& l : listener.takeLines())
            ADD_FAILURE() << kind << " at " << l.startSeconds << " s: " << l.text;
    }
}

TEST(Listener, AnyBlockSizeGivesTheSameLines) {
    SynthOptions o;
    o.snrDb = 0;
    o.sampleRate = 44100;
    const Signal s = synthesize(kFrames, o, 24);
    const Heard whole = listen(s.samples, s.sampleRate, s.samples.size());
    ASSERT_EQ(whole.lines.size(), 2u);
    for (std::size_t block : {1u, 7u, 333u, 65537u}) {
        const Heard parts = listen(s.samples, s.sampleRate, block);
        ASSERT_EQ(parts.lines.size(), whole.lines.size()) << block;
        for (std::size_t i = 0; i < parts.lines.size(); ++i) {
            EXPECT_EQ(parts.lines[i].text, whole.lines[i].text) << block;
            EXPECT_EQ(parts.lines[i].confidence, whole.lines[i].confidence) << block;
            EXPECT_DOUBLE_EQ(parts.lines[i].startSeconds, whole.lines[i].startSeconds) << block;
        }
    }
}

TEST(Listener, OddSamplesNeitherCrashNorDerailIt) {
    SynthOptions o;
    o.snrDb = 10;
    const std::vector<std::string> lines = {"AS3 1 0 1 1 8C 0", "AS3 1 0 1 1 8C 0",
                                            "AS2 00 01 2A 0 0123 8F 0", "AS3 0 0 0 1 8D 1"};
    Signal s = synthesize(lines, o, 25);
    // Before the first line: not-a-number, infinities, huge values; the lines after them
    // must be heard again once the garbage has passed out of the averages.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < 4000; ++i)
        s.samples[i] = i % 4 == 0 ? nan : i % 4 == 1 ? inf : i % 4 == 2 ? -inf : 1e30f;
    const Heard heard = listen(s.samples, s.sampleRate, 1000);
    ASSERT_FALSE(heard.lines.empty());
    EXPECT_EQ(heard.lines.back().text, lines.back()) << heard.text();
}

TEST(Listener, SilenceASingleSampleAndNothingGiveNoLines) {
    {
        BeaconListener l(8000);
        EXPECT_TRUE(pushAndCollect(l, {}, kUneven).lines.empty());
    }
    {
        BeaconListener l(44100);
        const float one = 0.5f;
        l.push(&one, 1);
        l.push(nullptr, 0);
        l.finish();
        EXPECT_TRUE(l.takeLines().empty());
    }
    EXPECT_TRUE(listen(std::vector<float>(8000 * 10, 0.0f), 8000, kUneven).lines.empty());
    EXPECT_TRUE(listen(std::vector<float>(8000 * 20, 0.0f), 8000, 4096).lines.empty());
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
        EXPECT_TRUE(pushAndCollect(l, x, x.size()).lines.empty()) << rate;
        EXPECT_EQ(l.toneHz(), 0) << rate;
    }
    // The edges of the accepted range work.
    for (double rate : {1000.0, 192000.0})
        EXPECT_TRUE(listen(x, rate, x.size()).lines.empty()) << rate;
}

TEST(Listener, WrongHintsDoNotStopIt) {
    const ListenHints wrong{.wpm = 12, .toneHz = 600};
    {
        // The signal of hinted_22wpm_1300hz.
        SynthOptions o;
        o.wpm = 22;
        o.toneHz = 1300;
        const std::vector<std::string> lines = randomBeaconLines(5, 2);
        const Signal s = synthesize(lines, o, 5);
        const Heard heard = listen(s.samples, s.sampleRate, kUneven, wrong);
        EXPECT_EQ(compact(heard.lines), compact(lines)) << heard.text();
    }
    {
        SynthOptions o;
        o.snrDb = 10;
        o.wpm = 25;
        o.toneHz = 1500;
        const Signal s = synthesize(kFrames, o, 27);
        const Heard heard = listen(s.samples, s.sampleRate, 4096, wrong);
        EXPECT_LE(characterErrorRate(s.text(), heard.text()), 0.02) << heard.text();
    }
}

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
        SynthOptions o;
        o.sampleRate = 48000;
        o.wpm = c.wpm;
        o.snrDb = 10;
        o.leadSeconds = 2;
        const Signal s = synthesize(kFrames, o, 3);
        std::vector<float> stream(static_cast<std::size_t>(c.silenceSeconds * o.sampleRate));
        stream.insert(stream.end(), s.samples.begin(), s.samples.end());
        // 20 ms blocks, as the sound card delivers them. A line that only finish() puts out
        // counts as out at the end of the stream, two seconds after the last line.
        const Heard heard = listen(stream, o.sampleRate, 960, {.live = true});
        const std::string what = std::to_string(int(c.wpm)) + " WPM after " +
                                 std::to_string(c.silenceSeconds) + " s of silence";
        EXPECT_EQ(heard.lines.size(), kFrames.size()) << what << "\n" << heard.text();
        for (std::size_t i = 0; i < std::min(heard.lines.size(), s.lines.size()); ++i) {
            const double late =
                heard.outAt[i] / o.sampleRate - c.silenceSeconds - s.lines[i].endSeconds;
            EXPECT_LE(late, 1.0) << what << ", line " << i;
        }
        EXPECT_EQ(characterErrorRate(s.text(), heard.text()), 0) << what << "\n" << heard.text();
    }
}

TEST(Listener, FlacAndOggVorbisRecordingsDecode) {
    QTemporaryDir dir;
    SynthOptions o;
    o.sampleRate = 48000; // as a station records: 48 kHz, fast AGC, a lossy codec
    o.agc = true;
    o.snrDb = 6;
    const std::vector<std::string> lines = randomBeaconLines(9, 3);
    const Signal s = synthesize(lines, o, 9);
    for (const auto& [name, format] : {std::pair{"pass.flac", RecordingFormat::Flac},
                                       std::pair{"pass.ogg", RecordingFormat::OggVorbis}}) {
        const std::string path = dir.filePath(name).toStdString();
        ASSERT_FALSE(writeRecording(path, s.samples, s.sampleRate, format).failed());
        std::vector<float> read;
        double rate = 0;
        const ReadResult r = readRecording(path, [&](const float* x, std::size_t n, double fs) {
            read.insert(read.end(), x, x + n);
            rate = fs;
        });
        ASSERT_EQ(r.status, ReadStatus::Done) << name;
        const Heard heard = listen(read, rate, kUneven);
        EXPECT_LE(characterErrorRate(s.text(), heard.text()), 0.05) << name << "\n" << heard.text();
        // A lossless file is heard exactly as the samples it holds.
        if (format == RecordingFormat::Flac) {
            EXPECT_EQ(compact(heard.lines),
                      compact(listen(s.samples, s.sampleRate, kUneven).lines));
        }
    }
    // The in-memory round trip gives the same kind of signal as the file.
    const Heard roundTrip =
        listen(oggVorbisRoundTrip(s.samples, s.sampleRate), s.sampleRate, kUneven);
    EXPECT_LE(characterErrorRate(s.text(), roundTrip.text()), 0.05) << roundTrip.text();
}

} // namespace
