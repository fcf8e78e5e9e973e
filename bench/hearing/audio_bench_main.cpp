// How well and how fast the beacon is heard: character error rate against SNR at several
// speeds, for our decoder and, on the same files in the same run, for multimon-ng's Morse
// mode (the better of two timing setups) behind a sox band-pass and level normalisation;
// CER under Rayleigh fading; false characters in noise; decoding speed; memory over a long
// stream; listening live; CER, frames heard exactly and false characters under every
// condition of the synthesiser's receiver zoo; real recordings scored against their truths.
//
//   audio_bench [--quick] [--jobs N] [--chars N] [--wpm LIST] [--no-multimon] [--seed N]
//               [--sections memory,speed,sweep,fading,noise,live,zoo,recordings]
//               [--noise-minutes N] [--memory-minutes N] [--zoo-quick]
//               [--zoo-conditions LIST] [--zoo-seeds LIST] [--zoo-snrs LIST]
//               [--recordings FOLDER]
//
// Every signal is synthesised from a fixed seed, so two runs print the same CER figures.
// This file reads the command line and runs the sections; each section has a file of its own.

#include "bench/hearing/audio_sections.h"
#include "bench/hearing/bench_settings.h"
#include "bench/hearing/multimon.h"
#include "bench/hearing/parallel_jobs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestavo::bench;

[[noreturn]] void usage(int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: audio_bench [--quick] [--jobs N] [--chars N] [--wpm 12,20,30]\n"
                 "                   [--no-multimon] [--seed N] [--sections LIST]\n"
                 "                   [--noise-minutes N] [--memory-minutes N]\n"
                 "                   [--zoo-quick] [--zoo-conditions LIST] [--zoo-seeds LIST]\n"
                 "                   [--zoo-snrs LIST] [--zoo-show] [--zoo-keep DIR]\n"
                 "                   [--recordings DIR]\n"
                 "  sections: memory,speed,sweep,fading,noise,live,zoo,recordings\n"
                 "            (default: all)\n"
                 "  --quick: 20 WPM only, a narrower grid, 300 characters a point,\n"
                 "           2 minutes of noise, 20 minutes of stream, and --zoo-quick\n"
                 "  --zoo-quick: the receiver zoo at 2 SNRs with 2 minutes of noise\n"
                 "  --zoo-conditions: only the zoo's conditions of these names\n"
                 "  --zoo-seeds: the zoo's seeds (default 101,102,103,104,105)\n"
                 "  --zoo-snrs: the zoo's SNR points in dB (default: its own grid)\n"
                 "  --zoo-show: print each zoo signal's sent and heard text\n"
                 "  --zoo-keep: keep each zoo signal in DIR as a WAV file\n"
                 "  --recordings: the folder of real recordings (default: "
                 "../shared/recordings\n"
                 "                beside the project's folder)\n");
    std::exit(status);
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    BenchSettings s;
    s.recordings = std::string(KESTAVO_SOURCE_DIR) + "/../shared/recordings";
    bool charsSet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(2);
            return argv[++i];
        };
        if (a == "--quick") {
            s.quick = true;
        } else if (a == "--jobs") {
            s.jobs = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--chars") {
            s.chars = std::size_t(std::max(1, std::atoi(value().c_str())));
            charsSet = true;
        } else if (a == "--wpm") {
            s.wpms.clear();
            for (const std::string& w : split(value()))
                s.wpms.push_back(std::atof(w.c_str()));
        } else if (a == "--no-multimon") {
            s.multimon = false;
        } else if (a == "--seed") {
            s.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else if (a == "--sections") {
            const std::vector<std::string> l = split(value());
            s.sections = {l.begin(), l.end()};
        } else if (a == "--noise-minutes") {
            s.noiseMinutes = std::atof(value().c_str());
        } else if (a == "--memory-minutes") {
            s.memoryMinutes = std::atof(value().c_str());
        } else if (a == "--zoo-quick") {
            s.zooQuick = true;
        } else if (a == "--zoo-show") {
            s.zooShow = true;
        } else if (a == "--zoo-keep") {
            s.zooKeep = value();
        } else if (a == "--zoo-conditions") {
            s.zooConditions = split(value());
        } else if (a == "--zoo-seeds") {
            s.zooSeeds.clear();
            for (const std::string& n : split(value()))
                s.zooSeeds.push_back(std::strtoull(n.c_str(), nullptr, 10));
            if (s.zooSeeds.empty())
                usage(2);
        } else if (a == "--zoo-snrs") {
            s.zooSnrsDb.clear();
            for (const std::string& n : split(value()))
                s.zooSnrsDb.push_back(std::atof(n.c_str()));
        } else if (a == "--recordings") {
            s.recordings = value();
        } else if (a == "--help") {
            usage(0);
        } else {
            usage(2);
        }
    }
    if (s.quick) {
        s.wpms = {20};
        if (!charsSet)
            s.chars = 300;
        s.noiseMinutes = 2;
        s.memoryMinutes = 20;
        s.zooQuick = true;
    }
    if (s.multimon && !multimonAvailable()) {
        std::printf("(multimon-ng or sox not found: ours only)\n");
        s.multimon = false;
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("audio_bench_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(folder);
    const auto start = Clock::now();
    // Memory first, while the process holds nothing else.
    if (s.sections.count("memory"))
        memory(s);
    if (s.sections.count("speed"))
        speed(s);
    if (s.sections.count("sweep"))
        sweep(s, folder);
    if (s.sections.count("fading"))
        fading(s, folder);
    if (s.sections.count("noise"))
        noise(s, folder);
    if (s.sections.count("live"))
        live(s);
    if (s.sections.count("zoo"))
        zoo(s, folder);
    if (s.sections.count("recordings"))
        recordings(s);
    std::filesystem::remove_all(folder);
    std::printf("\n(audio benchmark: %.0f s)\n", seconds(Clock::now() - start));
    return 0;
}
