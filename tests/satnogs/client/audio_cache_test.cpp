// The cache's file names, and the checks that keep a bad download from being heard (an HTML
// page, a file that is not Ogg, a damaged Ogg stream).
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "satnogs/audio_cache.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavo::satnogs;
using namespace kestavo::audio::synth;

TEST(AudioFileName, TheNetworksNameElseTheIdsOwn) {
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://m.example/media/data_obs/2025/12/20/7/13005857/"
         "satnogs_13005857_2025-12-20T07-03-55.ogg",
         "satnogs_13005857_2025-12-20T07-03-55.ogg"},
        {"https://archive.example/download/x.zip/satnogs_13005857_2025-12-20T07-03-55.ogg",
         "satnogs_13005857_2025-12-20T07-03-55.ogg"},
        {"https://m.example/satnogs_1_2025-12-20T07-03-55.ogg", "satnogs_13005857.ogg"},
        {"https://m.example/satnogs_13005857_..%2F..%2Fevil.ogg", "satnogs_13005857.ogg"},
        {"https://m.example/satnogs_13005857_x y.ogg", "satnogs_13005857.ogg"},
        {"https://m.example/audio?id=13005857", "satnogs_13005857.ogg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioFileName(13005857, QUrl(c.url)), c.name) << c.url;
}

TEST(OggProblem, OnlyWholeOggAudioPasses) {
    QTemporaryDir dir;
    const Signal s = synthesize({"AS1 HELLO"}, SynthOptions{}, 1);
    const std::string good = dir.filePath("good.ogg").toStdString();
    ASSERT_FALSE(
        writeRecording(good, s.samples, s.sampleRate, RecordingFormat::OggVorbis).failed());
    QFile goodFile(QString::fromStdString(good));
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();
    // The first Ogg page kept, the rest noise: what a damaged copy looks like.
    QByteArray damaged = bytes.left(58);
    for (int i = 0; damaged.size() < 8192; ++i)
        damaged += char((i * 7919) & 0xff);

    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray type;
        const char* problem; // empty for none
    } cases[] = {
        {"good", bytes, "audio/ogg", ""},
        {"page", "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>", "text/html",
         "an HTML page was served in place of the audio"},
        {"page-as-audio", "<html>cache error</html>", "audio/ogg",
         "an HTML page was served in place of the audio"},
        {"wav", "RIFF....WAVEfmt ", "audio/ogg", "the file served is not Ogg audio"},
        {"empty", "", "audio/ogg", "the file served is not Ogg audio"},
        {"damaged", damaged, "audio/ogg", "the Ogg audio is damaged"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const kestavo::Failure problem = oggProblem(path.toStdString(), c.type);
        if (*c.problem) {
            EXPECT_EQ(problem.what, "cannot hear") << c.name;
            EXPECT_EQ(problem.subject, path.toStdString()) << c.name;
            EXPECT_TRUE(problem.reason.starts_with(c.problem)) << c.name << ": " << problem.reason;
        } else {
            EXPECT_FALSE(problem.failed()) << c.name << ": " << problem.message();
        }
    }
}
