// The whole change sequence of the main window (decode pass, panel, selection, chart) per
// keystroke, against the bare decode pass over the same text.
#include "app/main_window/form1.h"
#include "bench/beacon_text.h"
#include "bench/summary_reporter.h"
#include "decode/frame_decoder.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace kestavo;

namespace {

std::unique_ptr<Form1> windowWith(int lines) {
    auto form = std::make_unique<Form1>();
    form->load(QDir::tempPath() + "/no-such-folder");
    form->show();
    QSignalBlocker block(form->Text8);
    form->Text8->setPlainText(bench::beaconText(lines));
    return form;
}

void ChangeSequence(benchmark::State& state) {
    auto form = windowWith(static_cast<int>(state.range(0)));
    for (auto _ : state)
        form->text8Change();
    state.counters["log_lines"] = static_cast<double>(form->Text2->lineCount());
}

void BareDecodePass(benchmark::State& state) {
    auto form = windowWith(static_cast<int>(state.range(0)));
    const QString text = form->Text8->document()->toRawText();
    TelemetryStore store;
    QString log;
    for (auto _ : state) {
        log.clear();
        decodeBlockText(text, store, log);
        benchmark::DoNotOptimize(log.size());
    }
}

// The parts of the change sequence, each on its own.
void ReadBoxText(benchmark::State& state) {
    auto form = windowWith(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(form->Text8->document()->toRawText().size());
}

void LogAppend(benchmark::State& state) {
    auto form = windowWith(static_cast<int>(state.range(0)));
    const QString text = form->Text8->document()->toRawText();
    TelemetryStore store;
    QString log;
    decodeBlockText(text, store, log);
    for (auto _ : state)
        form->Text2->appendText(log);
}

BENCHMARK(ReadBoxText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LogAppend)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeSequence)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDecodePass)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The change sequence against the bare pass, text by text.
    return bench::runBenchmarks(argc, argv, [](bench::Times& t) {
        std::printf("\n%8s %16s %16s %8s\n", "lines", "change seq (ms)", "bare pass (ms)", "ratio");
        const auto& bare = t["BareDecodePass"];
        for (const auto& [lines, ms] : t["ChangeSequence"])
            if (bare.contains(lines))
                std::printf("%8s %16.3f %16.3f %8.2f\n", lines.c_str(), ms, bare.at(lines),
                            ms / bare.at(lines));
    });
}
