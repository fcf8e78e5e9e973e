// The CER sweeps: character error rate against SNR at several speeds, and under Rayleigh
// fading, for our decoder and for multimon-ng on the same files.
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "bench/hearing/audio_sections.h"
#include "bench/hearing/bench_signals.h"
#include "bench/hearing/hearing_score.h"
#include "bench/hearing/listen_file.h"
#include "bench/hearing/multimon.h"
#include "bench/hearing/parallel_jobs.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kestavo::bench {

namespace {

using namespace kestavo::audio::synth;

struct Point {
    double wpm = 20;
    double snrDb = 0;
    double fadingHz = 0;
    bool agc = false;
    std::uint64_t seed = 1;
};

struct Score {
    CharacterErrors ours;
    CharacterErrors multimon;
    double audioSeconds = 0;
    double oursSeconds = 0;
};

Score runPoint(const Point& p, const BenchSettings& s, const std::string& folder) {
    const std::vector<std::string> lines = linesOf(s.chars, p.seed);
    SynthOptions o = signalOptions(p.wpm, p.snrDb, p.seed);
    o.fadingHz = p.fadingHz;
    o.agc = p.agc;
    const Signal sig = synthesize(lines, o, p.seed);
    const std::string path = folder + "/point_" + std::to_string(p.seed) + ".wav";
    writeRecording(path, sig.samples, sig.sampleRate, RecordingFormat::WavFloat);

    Score sc;
    sc.audioSeconds = sig.seconds();
    const std::string sent = joined(lines);
    const Heard h = listenToFile(path);
    sc.ours = characterErrors(sent, h.text);
    sc.oursSeconds = h.seconds;
    if (s.multimon)
        sc.multimon = multimonBest(sent, path, o.toneHz, p.wpm);
    std::filesystem::remove(path);
    return sc;
}

// Where CER falls to `limit` coming up from the low end of the grid (snr ascending):
// interpolated between the last point above the limit and the first at or under it. A
// point above the limit at a higher SNR still (a lost line, say) is named after it.
std::string crossing(const std::vector<double>& snr, const std::vector<double>& cer, double limit) {
    std::size_t first = 0;
    while (first < snr.size() && cer[first] > limit)
        ++first;
    char buf[96];
    int n;
    if (first == snr.size())
        return "not on the grid (above " + std::to_string(int(snr.back())) + " dB)";
    if (first == 0) {
        n = std::snprintf(buf, sizeof buf, "at or below %+.0f dB", snr.front());
    } else {
        const std::size_t a = first - 1, b = first;
        const double t = (cer[a] - limit) / (cer[a] - cer[b]);
        n = std::snprintf(buf, sizeof buf, "%+.1f dB", snr[a] + t * (snr[b] - snr[a]));
    }
    std::string out(buf, std::size_t(n));
    std::size_t worst = first;
    for (std::size_t i = first; i < snr.size(); ++i)
        if (cer[i] > cer[worst])
            worst = i;
    if (cer[worst] > limit) {
        std::snprintf(buf, sizeof buf, " (but %.2f %% at %+.0f dB)", 100 * cer[worst], snr[worst]);
        out += buf;
    }
    return out;
}

} // namespace

void sweep(const BenchSettings& s, const std::string& folder) {
    std::printf("\n== CER against SNR (white noise; SNR = key-down carrier power over noise "
                "power in 2,500 Hz)\n");
    std::printf("   %zu+ characters per point, speed +-3 %% per line, dash weight 2.7-3.3, "
                "tone 500-2,000 Hz\n",
                s.chars);
    for (double wpm : s.wpms) {
        // The grid follows the speed: a unit's energy grows as the speed falls.
        const double shift = 10 * std::log10(wpm / 20);
        const int hi = int(std::ceil((s.quick ? 3 : 6) + shift));
        const int lo = int(std::floor((s.quick ? -10 : -12) + shift));
        std::vector<double> grid;
        for (int snr = lo; snr <= hi; ++snr)
            grid.push_back(snr);
        std::vector<Score> scores(grid.size());
        const auto start = Clock::now();
        parallel(s.jobs, grid.size(), [&](std::size_t i) {
            Point p;
            p.wpm = wpm;
            p.snrDb = grid[i];
            p.seed = s.seed * 7919 + std::uint64_t(wpm) * 101 + std::uint64_t(grid[i] + 100);
            scores[i] = runPoint(p, s, folder);
        });
        std::printf("\n%.0f WPM (%.0f s)\n  SNR dB   ours CER %%", wpm,
                    seconds(Clock::now() - start));
        std::printf(s.multimon ? "   multimon-ng CER %%\n" : "\n");
        std::vector<double> ours, mm;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            std::printf("  %+5.0f   %s", grid[i], percent(scores[i].ours).c_str());
            if (s.multimon)
                std::printf("        %s", percent(scores[i].multimon).c_str());
            std::printf("\n");
            ours.push_back(scores[i].ours.rate());
            mm.push_back(scores[i].multimon.rate());
        }
        std::printf("  1 %% CER reached at: ours %s", crossing(grid, ours, 0.01).c_str());
        if (s.multimon)
            std::printf(", multimon-ng %s", crossing(grid, mm, 0.01).c_str());
        std::printf("\n  5 %% CER reached at: ours %s", crossing(grid, ours, 0.05).c_str());
        if (s.multimon)
            std::printf(", multimon-ng %s", crossing(grid, mm, 0.05).c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
}

void fading(const BenchSettings& s, const std::string& folder) {
    std::printf("\n== CER under 0.3 Hz Rayleigh fading, 20 WPM (mean SNR)\n");
    std::printf("  SNR dB   ours CER %%%s\n", s.multimon ? "   multimon-ng CER %" : "");
    const std::vector<double> snrs =
        s.quick ? std::vector<double>{5} : std::vector<double>{0, 5, 10, 20};
    std::vector<Score> scores(snrs.size());
    parallel(s.jobs, snrs.size(), [&](std::size_t i) {
        Point p;
        p.snrDb = snrs[i];
        p.fadingHz = 0.3;
        p.seed = s.seed * 104729 + std::uint64_t(snrs[i] + 100);
        scores[i] = runPoint(p, s, folder);
    });
    for (std::size_t i = 0; i < snrs.size(); ++i) {
        std::printf("  %+5.0f   %s", snrs[i], percent(scores[i].ours).c_str());
        if (s.multimon)
            std::printf("        %s", percent(scores[i].multimon).c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace kestavo::bench
