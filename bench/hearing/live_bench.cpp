// Listening live against reading a file: the same signals pushed in 20 ms blocks to the live
// hearing that a sound input gets and in one go to a file listener; CER of each, and how
// long after its end in the stream each line came out (in samples pushed, so without the
// sound server's share).
#include "audio/listener.h"
#include "audio/live_hearing.h"
#include "audio/synth/beacon_synth.h"
#include "bench/hearing/audio_sections.h"
#include "bench/hearing/bench_signals.h"
#include "bench/hearing/hearing_score.h"
#include "bench/hearing/parallel_jobs.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kestavo::bench {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

void live(const BenchSettings& s) {
    std::printf("\n== Listening live against reading the file, 20 WPM, 48 kHz pushed in 20 ms "
                "blocks\n");
    std::printf("  SNR dB   file CER %%   live CER %%   line out after its end: median  max\n");
    const std::vector<double> snrs =
        s.quick ? std::vector<double>{-6, 10} : std::vector<double>{-8, -6, -4, 0, 5, 10, 20};
    struct Row {
        CharacterErrors file, live;
        std::vector<double> late;
    };
    std::vector<Row> rows(snrs.size());
    parallel(s.jobs, snrs.size(), [&](std::size_t i) {
        const std::uint64_t seed = s.seed * 6007 + std::uint64_t(snrs[i] + 100);
        const std::vector<std::string> lines = linesOf(s.chars, seed);
        SynthOptions o = signalOptions(20, snrs[i], seed);
        o.sampleRate = 48000;
        const Signal sig = synthesize(lines, o, seed);
        const std::string sent = joined(lines);
        std::string fromFile, heardLive;
        BeaconListener file(o.sampleRate);
        LiveHearing listener(o.sampleRate, {});
        const std::size_t block = 960;
        for (std::size_t k = 0; k < sig.samples.size(); k += block) {
            const std::size_t n = std::min(block, sig.samples.size() - k);
            file.push(sig.samples.data() + k, n);
            listener.push(sig.samples.data() + k, n);
            for (const HeardLine& l : listener.takeLines()) {
                heardLive += l.text + '\n';
                // Against the sent line that ended last before it came out.
                const double now = double(k + n) / o.sampleRate;
                double end = -1;
                for (const SentLine& sl : sig.lines)
                    if (sl.endSeconds <= now)
                        end = sl.endSeconds;
                if (end >= 0)
                    rows[i].late.push_back(now - end);
            }
        }
        file.finish();
        listener.finish();
        for (const HeardLine& l : file.takeLines())
            fromFile += l.text + '\n';
        for (const HeardLine& l : listener.takeLines())
            heardLive += l.text + '\n';
        rows[i].file = characterErrors(sent, fromFile);
        rows[i].live = characterErrors(sent, heardLive);
    });
    for (std::size_t i = 0; i < snrs.size(); ++i) {
        std::vector<double> late = rows[i].late;
        std::sort(late.begin(), late.end());
        std::printf("  %+5.0f   %s      %s", snrs[i], percent(rows[i].file).c_str(),
                    percent(rows[i].live).c_str());
        if (!late.empty())
            std::printf("                     %.2f s  %.2f s", late[late.size() / 2], late.back());
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace kestavo::bench
