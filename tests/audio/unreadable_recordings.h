// Recordings that cannot be read, one for each way the reader refuses a file, with the reason
// it gives: the fixtures of the tests that pin how each program reports them.
#pragma once

#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kestavo::audio::fixtures {

struct UnreadableRecording {
    QString path;
    std::string reason; ///< why it cannot be read, as the reader says it
};

/// Makes in `dir` a file or folder for each reason a recording cannot be read (one is left
/// missing) and gives them with their reasons.
inline std::vector<UnreadableRecording> unreadableRecordings(const QDir& dir) {
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name;
        f.write(bytes);
        return f.fileName();
    };
    const auto recorded = [&](const char* name, synth::RecordingFormat format) {
        const synth::Signal s = synth::synthesize({"AS1 HELLO"}, {}, 1);
        const QString path = dir.filePath(name);
        EXPECT_FALSE(
            synth::writeRecording(path.toStdString(), s.samples, s.sampleRate, format).failed());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    EXPECT_TRUE(dir.mkpath("folder.wav"));
    // The first Ogg page kept, the rest noise: what a damaged copy looks like.
    QByteArray damaged = recorded("damaged.ogg", synth::RecordingFormat::OggVorbis).left(58);
    for (int i = 0; damaged.size() < 8192; ++i)
        damaged += char((i * 7919) & 0xff);
    return {
        {dir.filePath("missing.wav"), "No such file or directory"},
        {dir.filePath("folder.wav"), "Is a directory"},
        {write("notes.wav", "AS2 00 01 2A 0 0123 8F 0\r\n"), "not an audio file in a known format"},
        {write("empty.flac", ""), "not an audio file in a known format"},
        // A WAV header cut before its data chunk.
        {write("cut.wav", recorded("cut.wav", synth::RecordingFormat::Wav16).left(30)),
         "Error in WAV file. No 'data' chunk marker."},
        {write("damaged.ogg", damaged), "damaged audio file"},
    };
}

} // namespace kestavo::audio::fixtures
