// Decode pass throughput against a pass that only splits the same text into lines.
#include "bench/beacon_text.h"
#include "bench/summary_reporter.h"
#include "decode/frame_decoder.h"

#include <benchmark/benchmark.h>
#include <cstdio>

using namespace kestavo;

namespace {

const QString& text10MB() {
    // About 10 MB of UTF-16 text (5 million characters).
    static const QString text = bench::beaconText(190000);
    return text;
}

void setBytes(benchmark::State& state) {
    const qsizetype bytes = text10MB().size() * 2;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    // The size itself, for readers of the JSON output who work speeds out from the real time.
    state.counters["text_bytes"] = static_cast<double>(bytes);
}

void LineSplit(benchmark::State& state) {
    const QString& text = text10MB();
    for (auto _ : state) {
        qsizetype total = 0;
        forEachCrLfLine(text, [&](QStringView line) { total += line.size(); });
        benchmark::DoNotOptimize(total);
    }
    setBytes(state);
}

void DecodePass(benchmark::State& state) {
    const QString& text = text10MB();
    for (auto _ : state) {
        TelemetryStore store;
        QString log;
        decodePass(text, store, log);
        benchmark::DoNotOptimize(log.size());
    }
    setBytes(state);
}

// Every frame decoded in full, as the command line does (the window's stores stop at 100).
void DecodeEveryFrame(benchmark::State& state) {
    const QString& text = text10MB();
    for (auto _ : state) {
        CompactLine compact;
        FieldValue fields[kMaxFields];
        double sum = 0;
        forEachCrLfLine(text, [&](QStringView line) {
            const LineKind kind = classifyLine(line, compact);
            if (kind == LineKind::Ignored || kind == LineKind::Text)
                return;
            const int n = decodeFields(groupOfKind(kind), compact, fields);
            for (int i = 0; i < n; ++i)
                sum += fields[i].value;
        });
        benchmark::DoNotOptimize(sum);
    }
    setBytes(state);
}

BENCHMARK(LineSplit)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DecodePass)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DecodeEveryFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Each decode's speed as a share of the line split's.
    return bench::runBenchmarks(argc, argv, [](bench::Times& t) {
        const double split = t["LineSplit"][""];
        const double mb = text10MB().size() * 2 / 1e6;
        std::printf("\ntext: %.1f MB of UTF-16 beacon text\n", mb);
        for (const auto& [name, byArg] : t) {
            const double ms = byArg.at("");
            std::printf("%-18s %8.1f MB/s   %.2f of the line split's speed\n", name.c_str(),
                        mb / (ms / 1e3), split / ms);
        }
    });
}
