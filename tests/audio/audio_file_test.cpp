// Tests of reading recordings in mono blocks and writing test files.
#include "audio/sound/audio_file.h"
#include "audio/synth/recording_writer.h"
#include "tests/audio/unreadable_recordings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

std::vector<float> tone(double hz, double fs, std::size_t n, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / fs));
    return x;
}

struct Whole {
    ReadResult result;
    std::vector<float> samples;
    int blocks = 0;
};

Whole readWhole(const std::string& path) {
    Whole w;
    w.result = readRecording(path, [&](const float* x, std::size_t n, double) {
        w.samples.insert(w.samples.end(), x, x + n);
        ++w.blocks;
    });
    return w;
}

// Best normalised correlation of b against a over small shifts (a codec may delay).
double similarity(const std::vector<float>& a, const std::vector<float>& b) {
    double best = 0;
    for (int shift = -400; shift <= 400; ++shift) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 1000; i + 1000 < a.size(); ++i) {
            const auto j = static_cast<std::ptrdiff_t>(i) + shift;
            if (j < 0 || std::size_t(j) >= b.size())
                continue;
            ab += double(a[i]) * b[std::size_t(j)];
            aa += double(a[i]) * a[i];
            bb += double(b[std::size_t(j)]) * b[std::size_t(j)];
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

class AudioFile : public testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
};

TEST_F(AudioFile, EveryFormatReadsBackAtItsRate) {
    struct Case {
        const char* name;
        RecordingFormat format;
        double rate;
        bool exactLength;
        double minSimilarity;
    } cases[] = {
        {"a.wav", RecordingFormat::Wav16, 11025, true, 0.9999},
        {"b.wav", RecordingFormat::WavFloat, 8000, true, 0.999999},
        {"c.flac", RecordingFormat::Flac, 44100, true, 0.9999},
        {"d.ogg", RecordingFormat::OggVorbis, 48000, false, 0.99},
        {"e.opus", RecordingFormat::OggOpus, 48000, false, 0.98},
    };
    for (const Case& c : cases) {
        const std::vector<float> x = tone(1000, c.rate, std::size_t(c.rate * 1.5));
        ASSERT_FALSE(writeRecording(path(c.name), x, c.rate, c.format).failed()) << c.name;
        const Whole w = readWhole(path(c.name));
        ASSERT_EQ(w.result.status, ReadStatus::Done) << w.result.failure.message();
        EXPECT_FALSE(w.result.failure.failed()) << c.name;
        EXPECT_EQ(w.result.sampleRate, c.rate) << c.name;
        if (c.exactLength)
            EXPECT_EQ(w.samples.size(), x.size()) << c.name;
        else
            EXPECT_NEAR(double(w.samples.size()), double(x.size()), 0.05 * c.rate) << c.name;
        EXPECT_GT(similarity(x, w.samples), c.minSimilarity) << c.name;
    }
}

TEST_F(AudioFile, ChannelsAreAveragedToMono) {
    // Three channels: a tone, its negative half, and a constant.
    const std::vector<float> t = tone(500, 8000, 20000);
    std::vector<float> frames;
    for (float v : t) {
        frames.push_back(v);
        frames.push_back(-0.5f * v);
        frames.push_back(0.3f);
    }
    ASSERT_FALSE(writeRecording(path("three.wav"), frames.data(), t.size(), 3, 8000,
                                RecordingFormat::WavFloat)
                     .failed());
    RecordingReader reader;
    ASSERT_FALSE(reader.open(path("three.wav")).failed());
    EXPECT_EQ(reader.channels(), 3);
    EXPECT_EQ(reader.frames(), 20000);
    const Whole w = readWhole(path("three.wav"));
    ASSERT_EQ(w.samples.size(), t.size());
    for (std::size_t i = 0; i < t.size(); i += 97)
        EXPECT_NEAR(w.samples[i], (0.5f * t[i] + 0.3f) / 3, 1e-6);
}

TEST_F(AudioFile, StreamsInBlocksWithProgressAndCanBeCancelled) {
    const std::vector<float> x = tone(700, 8000, 100000);
    ASSERT_FALSE(writeRecording(path("long.flac"), x, 8000, RecordingFormat::Flac).failed());

    std::vector<double> progress;
    std::size_t largest = 0;
    const ReadResult done = readRecording(
        path("long.flac"),
        [&](const float*, std::size_t n, double) { largest = std::max(largest, n); },
        [&](double f) { progress.push_back(f); });
    EXPECT_EQ(done.status, ReadStatus::Done);
    EXPECT_GT(progress.size(), 3u);
    EXPECT_LE(largest, 16384u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    std::atomic<bool> cancel{false};
    int blocks = 0;
    const ReadResult cancelled = readRecording(
        path("long.flac"),
        [&](const float*, std::size_t, double) {
            if (++blocks == 2)
                cancel = true;
        },
        {}, &cancel);
    EXPECT_EQ(cancelled.status, ReadStatus::Cancelled);
    EXPECT_EQ(blocks, 2);
}

// The reader and the whole-file read each name the file and why it cannot be read; a reader
// refused a file reads nothing, and opens the next file afresh.
TEST_F(AudioFile, UnreadableFilesSayWhy) {
    const std::vector<float> x = tone(1000, 8000, 8000);
    ASSERT_FALSE(writeRecording(path("good.wav"), x, 8000, RecordingFormat::Wav16).failed());
    for (const auto& c : kestavo::audio::fixtures::unreadableRecordings(QDir(dir.path()))) {
        const std::string name = c.path.toStdString();
        SCOPED_TRACE(name);
        const Whole w = readWhole(name);
        EXPECT_EQ(w.result.status, ReadStatus::Failed);
        EXPECT_TRUE(w.samples.empty());
        EXPECT_EQ(w.result.failure.message(), "cannot read " + name + ": " + c.reason);

        RecordingReader reader;
        const kestavo::Failure refused = reader.open(name);
        EXPECT_EQ(refused.what, "cannot read");
        EXPECT_EQ(refused.subject, name);
        EXPECT_EQ(refused.reason, c.reason);
        std::vector<float> block{1.0f};
        EXPECT_FALSE(reader.read(block).failed());
        EXPECT_TRUE(block.empty());
        ASSERT_FALSE(reader.open(path("good.wav")).failed());
        EXPECT_FALSE(reader.read(block).failed());
        EXPECT_EQ(block.size(), x.size());
        EXPECT_FALSE(reader.read(block).failed());
        EXPECT_TRUE(block.empty()) << "the end of the file";
    }
}

// A file that cannot be written is a failure naming it, and why in libsndfile's words.
TEST_F(AudioFile, WritingReportsFailure) {
    const std::vector<float> x(100, 0.0f);
    const struct {
        std::string path;
        double rate;
        RecordingFormat format;
        const char* why; // what the reason says, within libsndfile's wording
    } cases[] = {
        {path("no/such/folder/x.wav"), 8000, RecordingFormat::Wav16, "No such file or directory"},
        {dir.path().toStdString(), 8000, RecordingFormat::Flac, "Is a directory"},
        // Opus knows only a few sample rates.
        {path("x.opus"), 44100, RecordingFormat::OggOpus, "sample rates of 8000"},
    };
    for (const auto& c : cases) {
        const kestavo::Failure failure = writeRecording(c.path, x, c.rate, c.format);
        EXPECT_EQ(failure.what, "cannot write") << c.path;
        EXPECT_EQ(failure.subject, c.path);
        EXPECT_NE(failure.reason.find(c.why), std::string::npos) << failure.reason;
    }
}

} // namespace
