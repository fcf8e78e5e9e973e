// False characters in noise alone: white noise, noise after a fast AGC, and noise with a
// steady carrier, for our decoder and for multimon-ng.
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "bench/hearing/audio_sections.h"
#include "bench/hearing/listen_file.h"
#include "bench/hearing/multimon.h"
#include "bench/hearing/parallel_jobs.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestavo::bench {

using namespace kestavo::audio::synth;

void noise(const BenchSettings& s, const std::string& folder) {
    std::printf("\n== False characters in %.0f minutes of noise (8 kHz; counts scaled to 10 "
                "minutes)\n",
                s.noiseMinutes);
    struct Case {
        const char* name;
        SynthOptions o;
    };
    std::vector<Case> cases(3);
    cases[0].name = "white noise";
    cases[0].o.snrDb = 0;
    cases[1].name = "white noise after a fast AGC";
    cases[1].o.snrDb = 0;
    cases[1].o.agc = true;
    cases[2].name = "noise and a steady carrier";
    cases[2].o.snrDb = -5;
    cases[2].o.interfererOffsetHz = 150;
    cases[2].o.interfererDb = 0;
    std::vector<std::pair<std::size_t, std::size_t>> counts(cases.size());
    parallel(s.jobs, cases.size(), [&](std::size_t i) {
        const Signal n = noiseOnly(s.noiseMinutes * 60, cases[i].o, s.seed * 31 + i);
        const std::string path = folder + "/noise_" + std::to_string(i) + ".wav";
        writeRecording(path, n.samples, n.sampleRate, RecordingFormat::WavFloat);
        counts[i].first = characterErrors("", listenToFile(path).text).errors;
        if (s.multimon)
            counts[i].second = multimonBest("", path, cases[i].o.toneHz, 20).errors;
        std::filesystem::remove(path);
    });
    const double scale = 10 / s.noiseMinutes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::printf("  %-30s ours %6.0f", cases[i].name, counts[i].first * scale);
        if (s.multimon)
            std::printf("   multimon-ng %6.0f", counts[i].second * scale);
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace kestavo::bench
