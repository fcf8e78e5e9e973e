// Running kestavo_satnogs fetch against the stand-in in a test: a folder of its own for the
// archive and the audio cache, observations of one satellite, and a beacon recording as
// the Network serves it (Ogg Vorbis).
#pragma once

#include "archive/telemetry_archive.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/run_program.h"
#include "tests/satnogs/client/standin_control.h"

#include <QDir>
#include <QTemporaryDir>

namespace kestavo::satnogs::testing {

inline constexpr int kNorad = 99999;

/// The beacon lines each test recording holds, in order.
inline const QStringList kBeaconLines = {"AS2 00 01 2A 0 0123 8F 0", "AS1 HELLO DE QZ9QZ"};

/// Mono samples as the bytes of an Ogg Vorbis file.
inline QByteArray oggBytes(const std::vector<float>& samples, double sampleRate) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("recording.ogg").toStdString();
    EXPECT_FALSE(audio::synth::writeRecording(path, samples, sampleRate,
                                              audio::synth::RecordingFormat::OggVorbis)
                     .failed());
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

/// A recording of the beacon sending kBeaconLines, as Ogg Vorbis bytes (made once).
inline QByteArray beaconOgg() {
    static const QByteArray bytes = [] {
        std::vector<std::string> lines;
        for (const QString& l : kBeaconLines)
            lines.push_back(l.toStdString());
        const audio::synth::Signal s = audio::synth::synthesize(lines, {}, 1);
        return oggBytes(s.samples, s.sampleRate);
    }();
    return bytes;
}

/// 2025-12-<day>T07:03:55Z, the start of observation `id`'s pass.
inline QString passStart(int day) {
    return QStringLiteral("2025-12-%1T07:03:55Z").arg(day, 2, 10, QChar('0'));
}

/// An observation of the satellite on day `day` of December 2025 at station 42, its audio at
/// `payload` (a path on the stand-in, or null for none yet).
inline QJsonObject observation(int id, int day, const QJsonValue& payload) {
    return QJsonObject{{"id", id},
                       {"start", passStart(day)},
                       {"end", QStringLiteral("2025-12-%1T07:11:55Z").arg(day, 2, 10, QChar('0'))},
                       {"norad_cat_id", kNorad},
                       {"ground_station", 42},
                       {"station_name", "QZ9QZ-home"},
                       {"station_lat", 49.73},
                       {"station_lng", 8.95},
                       {"station_alt", 120},
                       {"transmitter_mode", "CW"},
                       {"status", "good"},
                       {"payload", payload},
                       {"archived", false}};
}

/// The media path of observation `id`'s audio, as the Network names it.
inline QString audioPath(int id, int day) {
    return QStringLiteral("data_obs/%1/satnogs_%1_2025-12-%2T07-03-55.ogg")
        .arg(id)
        .arg(day, 2, 10, QChar('0'));
}

/// A fresh stand-in and folder for each test; the program's cache and data folders in it.
class FetchTest : public ::testing::Test {
protected:
    StandIn standin;
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ::setenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8().constData(), 1);
        ::setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        ::unsetenv("SATNOGS_NETWORK_TOKEN");
        standin.reset();
    }

    QString archivePath() const { return dir.filePath("telemetry.sqlite"); }
    QDir cache() const { return QDir(dir.filePath("cache/kestavo_cw/satnogs")); }

    /// Loads observation `id` of day `day` with its audio served.
    void serve(int id, int day) {
        standin.media(audioPath(id, day), beaconOgg());
        standin.observations({observation(id, day, "/media/" + audioPath(id, day))});
    }

    QStringList fetchArgs(const QStringList& extra = {}) const {
        return QStringList{"fetch",       "--norad",     QString::number(kNorad),
                           "--network",   standin.url(), "--archive",
                           archivePath(), "--jobs",      "1"} +
               extra;
    }

    Result fetch(const QStringList& extra = {}) {
        return runProgram(QStringLiteral(KESTAVO_SATNOGS_PATH), fetchArgs(extra));
    }

    /// The run after a stopped one, the faults cleared: it is to end well.
    Result nextRun() {
        standin.clearFaults();
        Result r = fetch();
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return r;
    }

    std::unique_ptr<archive::TelemetryArchive> openArchive() {
        archive::ArchiveError error;
        auto a = archive::TelemetryArchive::open(archivePath().toStdString(), error);
        EXPECT_TRUE(a) << error.message;
        return a;
    }

    /// What the archive keeps of an observation.
    std::optional<archive::ObservationRecord> kept(std::int64_t id) {
        std::optional<archive::ObservationRecord> o;
        EXPECT_FALSE(openArchive()->observation(id, o).failed());
        return o;
    }

    /// The frames heard in an observation, one per reception.
    std::vector<archive::FrameKey> framesOf(std::int64_t id) {
        std::vector<archive::FrameKey> keys;
        EXPECT_FALSE(openArchive()->observationFrames(id, keys).failed());
        return keys;
    }
};

} // namespace kestavo::satnogs::testing
