// The beacon heard in synthesised signals: clean lines exactly, noisy ones within a CER
// limit, noise alone not at all; recordings in FLAC and Ogg Vorbis.
#include "audio/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "audio/listener.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

std::string withoutBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

// Pushes the samples in blocks of uneven sizes, collecting lines as they come.
std::vector<HeardLine> hear(const std::vector<float>& x, double rate, ListenHints hints = {}) {
    BeaconListener listener(rate, hints);
    std::vector<HeardLine> lines;
    const std::size_t sizes[] = {1, 4096, 333, 10000, 17};
    std::size_t at = 0;
    for (int k = 0; at < x.size(); ++k) {
        const std::size_t n = std::min(sizes[k % 5], x.size() - at);
        listener.push(x.data() + at, n);
        at += n;
        for (HeardLine& l : listener.takeLines())
            lines.push_back(std::move(l));
    }
    listener.finish();
    for (HeardLine& l : listener.takeLines())
        lines.push_back(std::move(l));
    return lines;
}

std::vector<std::string> texts(const std::vector<HeardLine>& lines) {
    std::vector<std::string> t;
    for (const HeardLine& l : lines)
        t.push_back(withoutBlanks(l.text));
    return t;
}

std::vector<std::string> compact(const std::vector<std::string>& lines) {
    std::vector<std::string> t;
    for (const std::string& l : lines)
        t.push_back(withoutBlanks(l));
    return t;
}

std::string joined(const std::vector<HeardLine>& lines) {
    std::string s;
    for (const HeardLine& l : lines)
        s += l.text + '\n';
    return s;
}

TEST(ListenDecode, CleanLinesDecodeExactlyAtSeveralSpeedsAndTones) {
    const struct {
        double wpm;
        double tone;
        double rate;
        double weight;
    } cases[] = {
        {8, 700, 8000, 3.0},   {10, 400, 8000, 3.0},   {12, 700, 11025, 2.7},
        {16, 2400, 8000, 3.3}, {20, 1000, 48000, 3.0}, {25, 1800, 16000, 2.8},
        {30, 550, 8000, 3.2},  {35, 300, 8000, 3.0},   {40, 2500, 22050, 2.7},
    };
    int seed = 0;
    for (const auto& c : cases) {
        SynthOptions o;
        o.wpm = c.wpm;
        o.toneHz = c.tone;
        o.sampleRate = c.rate;
        o.weightMin = o.weightMax = c.weight;
        o.speedChange = 0.03;
        const std::vector<std::string> lines = randomBeaconLines(100 + seed, 3);
        const Signal s = synthesize(lines, o, ++seed);
        const std::vector<HeardLine> heard = hear(s.samples, s.sampleRate);
        EXPECT_EQ(texts(heard), compact(lines)) << c.wpm << " WPM, " << c.tone << " Hz";
        for (std::size_t i = 0; i < std::min(heard.size(), s.lines.size()); ++i) {
            EXPECT_EQ(heard[i].confidence.size(), heard[i].text.size());
            EXPECT_NEAR(heard[i].startSeconds, s.lines[i].startSeconds, 0.5);
            EXPECT_NEAR(heard[i].endSeconds, s.lines[i].endSeconds, 0.5);
        }
    }
}

TEST(ListenDecode, DriftAgcAndAnInterfererStillDecode) {
    SynthOptions o;
    o.sampleRate = 48000;
    o.toneHz = 950;
    o.driftHzPerSecond = 3; // 60 Hz over the signal
    o.agc = true;
    o.snrDb = 10;
    o.interfererOffsetHz = 250;
    o.interfererDb = -6;
    const std::vector<std::string> lines = randomBeaconLines(7, 4);
    const Signal s = synthesize(lines, o, 3);
    EXPECT_EQ(texts(hear(s.samples, s.sampleRate)), compact(lines));
}

TEST(ListenDecode, NoisyLinesStayUnderTheCerLimit) {
    SynthOptions o;
    o.snrDb = -3;
    o.speedChange = 0.03;
    o.weightMin = 2.7;
    o.weightMax = 3.3;
    const std::vector<std::string> lines = randomBeaconLines(21, 8);
    const Signal s = synthesize(lines, o, 21);
    const CharacterErrors e = characterErrors(s.text(), joined(hear(s.samples, s.sampleRate)));
    EXPECT_GT(e.sent, 100u);
    EXPECT_LE(e.rate(), 0.03) << e.errors << " errors in " << e.sent;
}

TEST(ListenDecode, NoiseAloneGivesNoText) {
    const struct {
        const char* name;
        double snrDb;
        bool agc;
        double rate;
    } cases[] = {
        {"white noise", 0, false, 8000},
        {"loud white noise", -20, false, 8000},
        {"noise after an AGC", 0, true, 48000},
    };
    for (const auto& c : cases) {
        SynthOptions o;
        o.snrDb = c.snrDb;
        o.agc = c.agc;
        o.sampleRate = c.rate;
        const Signal s = noiseOnly(60, o, 11);
        EXPECT_EQ(joined(hear(s.samples, s.sampleRate)), "") << c.name;
    }
    const std::vector<float> silence(80000, 0.0f);
    EXPECT_EQ(joined(hear(silence, 8000)), "");
}

TEST(ListenDecode, WrongHintsDoNotStopTheDecoder) {
    SynthOptions o;
    o.wpm = 22;
    o.toneHz = 1300;
    const std::vector<std::string> lines = randomBeaconLines(5, 2);
    const Signal s = synthesize(lines, o, 5);
    EXPECT_EQ(texts(hear(s.samples, s.sampleRate, {22, 1300})), compact(lines));
    EXPECT_EQ(texts(hear(s.samples, s.sampleRate, {12, 600})), compact(lines));
}

TEST(ListenDecode, FlacAndOggVorbisRecordingsDecode) {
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
        ASSERT_EQ(writeRecording(path, s.samples, s.sampleRate, format), "");
        std::vector<float> read;
        double rate = 0;
        const ReadResult r = readRecording(path, [&](const float* x, std::size_t n, double fs) {
            read.insert(read.end(), x, x + n);
            rate = fs;
        });
        ASSERT_EQ(r.status, ReadStatus::Done) << name;
        const std::vector<HeardLine> heard = hear(read, rate);
        EXPECT_LE(characterErrorRate(s.text(), joined(heard)), 0.05) << name << "\n"
                                                                     << joined(heard);
        // A lossless file is heard exactly as the samples it holds.
        if (format == RecordingFormat::Flac) {
            EXPECT_EQ(texts(heard), texts(hear(s.samples, s.sampleRate)));
        }
    }
    // The in-memory round trip gives the same kind of signal as the file.
    EXPECT_LE(characterErrorRate(s.text(), joined(hear(oggVorbisRoundTrip(s.samples, s.sampleRate),
                                                       s.sampleRate))),
              0.05);
}

} // namespace
