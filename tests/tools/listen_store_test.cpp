// kestavo_listen --store: the heard lines go to the archive with their times, the printed
// output stays as it was, and a recording read twice is stored once.
#include "archive/telemetry_archive.h"
#include "archive/time/utc_time.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/archive/archive_support.h"
#include "tests/run_program.h"

using namespace kestavo::archive;
using namespace kestavo::archive::testing;
using namespace kestavo::audio::synth;

namespace {

class ListenStore : public ArchiveTest {
protected:
    QString record(const char* name) {
        const Signal s = synthesize({kAs2, "AS1 HELLO DE QZ9QZ"}, SynthOptions{}, 1);
        const QString path = dir.filePath(name);
        EXPECT_FALSE(
            writeRecording(path.toStdString(), s.samples, s.sampleRate, RecordingFormat::Wav16)
                .failed());
        return path;
    }
    Result listen(const QStringList& args) {
        return runProgram(QStringLiteral(KESTAVO_LISTEN_PATH), args);
    }
};

} // namespace

TEST_F(ListenStore, ARecordingIsStoredOnceAtItsNamedStartAndPrintedAsBefore) {
    const QString pass = record("satnogs_9876_2024-05-01T12-00-00.wav");
    const QString archivePath = dir.filePath("a.sqlite");
    const Result plain = listen({"--confidence", pass});
    ASSERT_EQ(plain.status, 0);
    const Result stored = listen({"--confidence", "--store", "--archive", archivePath, pass});
    EXPECT_EQ(stored.status, 0) << stored.err.toStdString();
    EXPECT_EQ(stored.out, plain.out);
    EXPECT_EQ(stored.err, "");
    EXPECT_EQ(listen({"--store", "--archive", archivePath, pass}).status, 0);

    ArchiveError error;
    auto archive = TelemetryArchive::open(archivePath.toStdString(), error);
    ASSERT_TRUE(archive) << error.message;
    std::vector<StoredFrame> frames;
    ASSERT_FALSE(archive->frames({}, frames).failed());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].text, kAs2);
    EXPECT_FALSE(frames[0].approximate);
    EXPECT_FALSE(frames[0].confidence.empty());
    // The first line starts within the recording's first seconds.
    EXPECT_GE(frames[0].key.timeMs, kNoon);
    EXPECT_LT(frames[0].key.timeMs, kNoon + 5000);
    std::vector<Reception> receptions;
    ASSERT_FALSE(archive->receptions(frames[1].key, receptions).failed());
    ASSERT_EQ(receptions.size(), 1u) << "the second reading added nothing";
    EXPECT_EQ(receptions[0].source, SourceKind::Recording);
    EXPECT_EQ(receptions[0].sourceName, "satnogs_9876_2024-05-01T12-00-00.wav");
    EXPECT_EQ(frames[1].key.timeMs, kNoon + *receptions[0].offsetMs);
}

TEST_F(ListenStore, AGivenStartAndTheDefaultArchive) {
    const QString pass = record("pass.wav");
    const Result r = listen({"--store", "--start", "2024-05-01T14:00:00+02:00", pass});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    auto archive = openArchive("data/kestavo_cw/telemetry.sqlite");
    std::vector<StoredFrame> latest;
    ASSERT_FALSE(archive->latestFrames(latest).failed());
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_GE(latest[0].key.timeMs, kNoon);
    EXPECT_LT(latest[0].key.timeMs, kNoon + 60000);
}

TEST_F(ListenStore, ArchiveErrorsAndWrongOptions) {
    const QString pass = record("pass.wav");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.sqlite"));
    const struct {
        QStringList args;
        int status;
        QString inMessage;
    } cases[] = {
        {{"--archive", "x.sqlite", pass}, 2, "--archive and --start go with --store"},
        {{"--store", "--start", "noon", pass}, 2, "--start needs a UTC time"},
        {{"--store", "--archive", dir.filePath("folder.sqlite"), pass},
         1,
         "cannot open the archive " + dir.filePath("folder.sqlite")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = listen(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.startsWith("kestavo_listen: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.inMessage)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
