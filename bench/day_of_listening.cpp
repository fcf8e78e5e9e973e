// A day of listening on the real window: 4,320 heard lines (one every 20 s) handed over one by
// one as the Listen panel hands them, each appended to the input box, decoded with the whole
// box, filed in the telemetry archive, and shown in an open history window that charts two
// channels. Prints the time
// one more line takes at the start and at the end of the day, and the process's memory.
#include "app/history/history_window.h"
#include "app/listen/listen_panel.h"
#include "app/main_window/form1.h"
#include "audio/listener.h"
#include "bench/beacon_text.h"
#include "bench/probe_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kestavo;

namespace {

constexpr int kLines = 4320;
constexpr std::int64_t kEveryMs = 20000;
// Appends measured together at the start and at the end of the day.
constexpr int kSample = 100;

void report(const char* when, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %-26s median %7.2f ms, 90th percentile %7.2f ms, slowest %7.2f ms\n", when,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);
    Form1 form;
    form.load(QDir::tempPath() + "/no-such-folder");
    form.setArchivePath(dir.filePath("telemetry.sqlite"));
    form.show();
    form.showHistory();
    // Two channels charted while the day goes on.
    form.historyWindow()->setChannelPlotted(3, true);
    form.historyWindow()->setChannelPlotted(27, true);

    const QStringList lines =
        bench::beaconText(kLines, 7).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const std::int64_t dayStart = 1'780'000'000'000; // some day in 2026, UTC
    std::vector<double> ms;
    std::vector<double> first;
    QElapsedTimer t;
    for (int i = 0; i < int(lines.size()); ++i) {
        audio::HeardLine heard;
        heard.text = lines[i].toUpper().toStdString();
        heard.confidence.assign(heard.text.size(), 0.95f);
        t.start();
        form.takeLiveLine({heard, dayStart + i * kEveryMs, QStringLiteral("bench input")});
        QCoreApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (i + 1 == kSample)
            first = ms;
    }
    std::printf("A day of listening: %d heard lines, one every %lld s, each appended to the "
                "input box, decoded with the whole box, filed and shown\n",
                int(lines.size()), static_cast<long long>(kEveryMs / 1000));
    report("the first 100 lines:", first);
    report("the last 100 lines:", std::vector<double>(ms.end() - kSample, ms.end()));
    std::printf("  memory: %ld MB resident now, %ld MB at the most\n", memoryKB("VmRSS:") / 1024,
                memoryKB("VmHWM:") / 1024);
    return 0;
}
