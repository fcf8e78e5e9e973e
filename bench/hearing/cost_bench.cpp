// What hearing costs: decoding speed on one thread, and resident memory over a long stream.
#include "audio/listener.h"
#include "audio/synth/beacon_synth.h"
#include "bench/hearing/audio_sections.h"
#include "bench/hearing/bench_signals.h"
#include "bench/hearing/parallel_jobs.h"
#include "bench/probe_support.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace kestavo::bench {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

namespace {

// Processor time of the calling thread: on a shared machine the wall clock also counts
// the time others had the core.
double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

} // namespace

void speed(const BenchSettings& s) {
    std::printf("\n== Decoding speed, one thread (a pass of beacon lines at +0 dB, 20 WPM)\n");
    for (double rate : {8000.0, 48000.0}) {
        SynthOptions o;
        o.sampleRate = rate;
        o.snrDb = 0;
        const Signal sig = synthesize(linesOf(s.quick ? 150 : 400, s.seed), o, s.seed);
        BeaconListener listener(rate);
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        for (std::size_t i = 0; i < sig.samples.size(); i += 4096)
            listener.push(sig.samples.data() + i,
                          std::min<std::size_t>(4096, sig.samples.size() - i));
        listener.finish();
        const double cpu = threadSeconds() - cpuStart;
        const double wall = seconds(Clock::now() - start);
        std::printf("  %5.0f Hz: %.0f s of audio in %.2f s of processor time (%.2f s on the "
                    "clock): %.0f x real time\n",
                    rate, sig.seconds(), cpu, wall, sig.seconds() / cpu);
    }
    std::fflush(stdout);
}

void memory(const BenchSettings& s) {
    std::printf("\n== Memory over a long stream (8 kHz, beacon lines at +0 dB, pushed in "
                "blocks)\n");
    SynthOptions o;
    o.snrDb = 0;
    const Signal sig = synthesize(linesOf(300, s.seed), o, s.seed); // a few minutes, repeated
    BeaconListener listener(o.sampleRate);
    double fed = 0;
    std::size_t lines = 0;
    const double marks[] = {10, s.memoryMinutes};
    const auto start = Clock::now();
    for (double mark : marks) {
        while (fed < mark * 60) {
            for (std::size_t i = 0; i < sig.samples.size(); i += 4096) {
                const std::size_t n = std::min<std::size_t>(4096, sig.samples.size() - i);
                listener.push(sig.samples.data() + i, n);
                lines += listener.takeLines().size();
            }
            fed += sig.seconds();
        }
        std::printf("  after %4.0f minutes: resident %6ld kB, %zu lines heard\n", fed / 60,
                    memoryKB("VmRSS:"), lines);
        std::fflush(stdout);
    }
    std::printf("  (%.0f s for %.0f minutes of audio)\n", seconds(Clock::now() - start), fed / 60);
}

} // namespace kestavo::bench
