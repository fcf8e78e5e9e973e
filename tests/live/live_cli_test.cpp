// kestavo_listen --live end to end, without a sound card: a synthetic beacon recording is
// played into the private sound server's sink (tests/live/with_pulse.sh runs this program)
// and the program, listening to the server's test input, must print what was sent.
#include "audio/sound/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/live/test_server.h"
#include "tests/run_program.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

namespace {

struct Played {
    QString path;
    std::string sent;
};

// A short recording (a few seconds a line at 28 WPM) of `lines`.
Played record(const QTemporaryDir& dir, const std::vector<std::string>& lines, std::uint64_t seed) {
    SynthOptions o;
    o.sampleRate = 48000;
    o.wpm = 28;
    o.snrDb = 10;
    o.pauseMinSeconds = 1.0;
    o.pauseMaxSeconds = 1.2;
    o.leadSeconds = 0.5;
    const Signal s = synthesize(lines, o, seed);
    Played p{dir.filePath("beacon.wav"), s.text()};
    EXPECT_FALSE(
        writeRecording(p.path.toStdString(), s.samples, s.sampleRate, RecordingFormat::Wav16)
            .failed());
    return p;
}

// Starts listening, plays the recording once the capture is open, and returns the
// listener's process still running.
std::unique_ptr<QProcess> listenWhilePlaying(const QStringList& args, const QString& wav) {
    auto listener = std::make_unique<QProcess>();
    listener->start(QString::fromUtf8(KESTAVO_LISTEN_PATH), args);
    EXPECT_TRUE(listener->waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor([] { return captureStreams() > 0; }, 10000))
        << "the capture never opened";
    QProcess player;
    player.start("paplay", {"--device=cwsink", wav});
    EXPECT_TRUE(player.waitForFinished(60000));
    EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    return listener;
}

std::string heardText(QProcess& p) {
    QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return out.toStdString();
}

} // namespace

TEST(ListenLive, HearsWhatIsPlayedAsWellAsFromTheFile) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    QTemporaryDir dir;
    const Played played = record(dir, {"AS1 CQ", "AS2 00 01 2A 0 0123 8F 0"}, 11);
    auto listener =
        listenWhilePlaying({"--live", "--device", "cwin", "--duration", "40"}, played.path);
    // The duration is long: end it as an operator would, once the pass is over.
    QTest::qWait(1500);
    listener->terminate();
    ASSERT_TRUE(listener->waitForFinished(20000));
    EXPECT_EQ(listener->exitCode(), 0) << listener->readAllStandardError().toStdString();
    const std::string live = heardText(*listener);

    QProcess fromFile;
    fromFile.start(QString::fromUtf8(KESTAVO_LISTEN_PATH), {played.path});
    ASSERT_TRUE(fromFile.waitForFinished(60000));
    const std::string file = heardText(fromFile);

    const double liveCer = characterErrorRate(played.sent, live);
    const double fileCer = characterErrorRate(played.sent, file);
    EXPECT_LE(liveCer, 0.02) << "sent:\n" << played.sent << "\nheard:\n" << live;
    EXPECT_LE(liveCer, fileCer + 0.01) << "file:\n" << file << "\nlive:\n" << live;
}

TEST(ListenLive, InterruptEndsCleanlyWithTheLastLinePrinted) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    QTemporaryDir dir;
    const Played played = record(dir, {"AS1 TEST"}, 12);
    auto listener = listenWhilePlaying({"--live", "--device=cwin"}, played.path);
    // At once after the recording: the pause that would end the last line has not passed.
    ::kill(pid_t(listener->processId()), SIGINT);
    ASSERT_TRUE(listener->waitForFinished(20000));
    EXPECT_EQ(listener->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(listener->exitCode(), 0);
    EXPECT_LE(characterErrorRate(played.sent, heardText(*listener)), 0.02)
        << "sent:\n"
        << played.sent << "\nheard:\n"
        << heardText(*listener);
}

TEST(ListenLive, DurationEndsTheRun) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    QProcess listener;
    listener.start(QString::fromUtf8(KESTAVO_LISTEN_PATH),
                   {"--live", "--device", "cwin", "--duration", "1"});
    ASSERT_TRUE(listener.waitForFinished(15000));
    EXPECT_EQ(listener.exitCode(), 0) << listener.readAllStandardError().toStdString();
    EXPECT_EQ(heardText(listener), "") << "silence gave text";
}

TEST(ListenLive, ListsTheTestInputAndRefusesAnUnknownOne) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    QProcess list;
    list.start(QString::fromUtf8(KESTAVO_LISTEN_PATH), {"--list-devices"});
    ASSERT_TRUE(list.waitForFinished(15000));
    EXPECT_EQ(list.exitCode(), 0);
    EXPECT_TRUE(list.readAllStandardOutput().contains("cwin\tcwin\n"));

    QProcess unknown;
    unknown.start(QString::fromUtf8(KESTAVO_LISTEN_PATH), {"--live", "--device", "nothing"});
    ASSERT_TRUE(unknown.waitForFinished(15000));
    EXPECT_EQ(unknown.exitCode(), 1);
    EXPECT_TRUE(unknown.readAllStandardError().contains("nothing"));
}

// The list of inputs on standard output that cannot be written gives the status 3 and no
// message, as every other output of the program does.
TEST(ListenLive, ListOfInputsOnUnwritableOutputByteForByte) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    const UnwritableRun cases[] = {
        {StdoutTo::Closed, {"--list-devices"}, 3, ""},
        {StdoutTo::FullDisk, {"--list-devices"}, 3, ""},
    };
    expectUnwritableRuns(KESTAVO_LISTEN_PATH, cases);
}

TEST(ListenLiveWithoutServer, SaysSoAndFails) {
    if (haveServer())
        GTEST_SKIP() << "runs without a sound server";
    for (const QStringList& args : {QStringList{"--list-devices"}, QStringList{"--live"}}) {
        QProcess p;
        p.start(QString::fromUtf8(KESTAVO_LISTEN_PATH), args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardError().contains("no sound input is available"));
        EXPECT_EQ(p.readAllStandardOutput(), "");
    }
    // Nothing is to be written, so output that cannot be written changes nothing.
    for (const StdoutTo to : {StdoutTo::Closed, StdoutTo::FullDisk}) {
        const Result r = runProgramWithStdout(to, KESTAVO_LISTEN_PATH, {"--list-devices"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.endsWith("kestavo_listen: no sound input is available\n"))
            << r.err.toStdString();
    }
}

TEST(ListenLive, OptionsThatDoNotFitAreRefused) {
    const QStringList cases[] = {
        {"--live", "some.wav"},
        {"--device", "cwin", "some.wav"},
        {"--live", "--duration", "soon"},
        {"--live", "--duration"},
    };
    for (const QStringList& args : cases) {
        QProcess p;
        p.start(QString::fromUtf8(KESTAVO_LISTEN_PATH), args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
