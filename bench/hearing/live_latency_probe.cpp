// Latency of listening live: a synthetic beacon recording is played into the private sound
// server's sink (scripts/bench_live runs this under tests/live/with_pulse.sh) while
// kestavo_listen --live listens to its test input, then once more while the window's Listen
// panel does. For each line, the time from the end of the line in the played audio to its
// line on the command line's output and in the input box; and the character error rate of
// each against the same recording read from the file.
// Usage: live_latency_probe KESTAVO_LISTEN [WPM] [LINES]
#include "app/listen/listen_panel.h"
#include "app/main_window/form1.h"
#include "audio/sound/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/live/test_server.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

namespace {

void printLatencies(const char* who, const std::vector<double>& seconds) {
    if (seconds.empty()) {
        std::printf("%-22s no line heard\n", who);
        return;
    }
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    std::printf("%-22s lines %zu  median %.2f s  max %.2f s\n", who, s.size(), s[s.size() / 2],
                s.back());
}

// Heard lines with the time each arrived (ms on `clock`).
using Arrivals = std::vector<std::pair<qint64, std::string>>;

// Plays `wav` once the capture streams are open and gives the time it started (ms on
// `clock`), or -1 when they never opened.
qint64 playWhenListening(const QString& wav, const QElapsedTimer& clock) {
    if (!QTest::qWaitFor([] { return captureStreams() >= 1; }, 15000))
        return -1;
    // A new capture stream's first data comes late; the beacon is not there yet either.
    QTest::qWait(2500);
    QProcess player;
    const qint64 start = clock.elapsed();
    player.start("paplay", {"--device=cwsink", wav});
    while (player.state() != QProcess::NotRunning)
        QTest::qWait(20);
    QTest::qWait(3000);
    return start;
}

// Each heard line matched to the sent line it reads closest to: the time from the end of
// that line in the played audio to the line's arrival. All heard text goes to `text`.
std::vector<double> latencies(const Arrivals& heard, const Signal& sent, qint64 playStart,
                              std::string& text) {
    std::vector<double> out;
    for (const auto& [at, line] : heard) {
        text += line + "\n";
        std::size_t best = 0;
        double bestRate = 2;
        for (std::size_t i = 0; i < sent.lines.size(); ++i) {
            const double r = characterErrorRate(sent.lines[i].text, line);
            if (r < bestRate) {
                bestRate = r;
                best = i;
            }
        }
        if (bestRate < 0.5)
            out.push_back(double(at - playStart) / 1000.0 - sent.lines[best].endSeconds);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: live_latency_probe KESTAVO_LISTEN [WPM] [LINES]\n");
        return 2;
    }
    const QString listenPath = QString::fromLocal8Bit(argv[1]);
    const double wpm = argc > 2 ? std::atof(argv[2]) : 20;
    const int lineCount = argc > 3 ? std::atoi(argv[3]) : 4;

    QTemporaryDir dir;
    SynthOptions o;
    o.sampleRate = 48000;
    o.wpm = wpm;
    o.snrDb = 10;
    const Signal sent = synthesize(randomBeaconLines(2024, lineCount), o, 2024);
    const QString wav = dir.filePath("beacon.wav");
    if (writeRecording(wav.toStdString(), sent.samples, sent.sampleRate, RecordingFormat::Wav16)
            .failed())
        return 1;
    QElapsedTimer clock;
    clock.start();

    // The command line alone.
    Arrivals cliLines;
    QProcess cli;
    QByteArray pending;
    QObject::connect(&cli, &QProcess::readyReadStandardOutput, [&] {
        pending += cli.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            cliLines.emplace_back(clock.elapsed(), pending.left(nl).toStdString());
            pending.remove(0, nl + 1);
        }
    });
    cli.start(listenPath, {"--live", "--device", "cwin"});
    const qint64 cliStart = playWhenListening(wav, clock);
    cli.terminate();
    cli.waitForFinished(10000);

    // Then the window alone.
    Arrivals boxLines;
    kestavo::Form1 form;
    form.load(QDir::tempPath() + "/no-such-folder");
    form.show();
    form.showListenPanel();
    kestavo::ListenPanel* panel = form.listenPanel();
    panel->inputs->setCurrentIndex(panel->inputs->findText("cwin"));
    if (!panel->startListening()) {
        std::fprintf(stderr, "live_latency_probe: the panel could not listen\n");
        return 1;
    }
    int boxLineCount = 0;
    QObject::connect(form.Text8, &QPlainTextEdit::textChanged, [&] {
        const QStringList lines = form.Text8->toPlainText().split('\n', Qt::SkipEmptyParts);
        for (int i = boxLineCount; i < lines.size(); ++i)
            boxLines.emplace_back(clock.elapsed(), lines[i].toStdString());
        boxLineCount = int(lines.size());
    });
    const qint64 boxStart = playWhenListening(wav, clock);
    panel->stopListening();
    QTest::qWait(200);
    if (cliStart < 0 || boxStart < 0) {
        std::fprintf(stderr, "live_latency_probe: the capture did not open\n");
        return 1;
    }

    QProcess fromFile;
    fromFile.start(listenPath, {wav});
    fromFile.waitForFinished(120000);
    const std::string fileText = fromFile.readAllStandardOutput().trimmed().toStdString();

    std::string cliText, boxText;
    const auto cliLatency = latencies(cliLines, sent, cliStart, cliText);
    const auto boxLatency = latencies(boxLines, sent, boxStart, boxText);
    std::printf("live listening, %d lines at %.0f WPM, +10 dB SNR, played through the sound "
                "server; latency from the end of a line in the audio to its text\n",
                lineCount, wpm);
    printLatencies("kestavo_listen --live", cliLatency);
    printLatencies("Listen panel, Text8", boxLatency);
    std::printf("CER from the file %.2f %%, live on the command line %.2f %%, live in the "
                "window %.2f %%\n",
                100 * characterErrorRate(sent.text(), fileText),
                100 * characterErrorRate(sent.text(), cliText),
                100 * characterErrorRate(sent.text(), boxText));
    return 0;
}
