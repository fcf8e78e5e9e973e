// How well and how fast the beacon is heard: character error rate against SNR at several
// speeds, for our decoder and, on the same files in the same run, for multimon-ng's Morse
// mode (the better of two timing setups) behind a sox band-pass and level normalisation;
// CER under Rayleigh fading; false characters in noise; decoding speed; memory over a long
// stream.
//
//   audio_bench [--quick] [--jobs N] [--chars N] [--wpm LIST] [--no-multimon] [--seed N]
//               [--sections memory,speed,sweep,fading,noise,live] [--noise-minutes N]
//               [--memory-minutes N]
//
// Every signal is synthesised from a fixed seed, so two runs print the same CER figures.

#include "audio/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "audio/listener.h"
#include "bench/probe_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;
using Clock = std::chrono::steady_clock;

struct Settings {
    int jobs = 2;
    std::size_t chars = 1000;
    std::vector<double> wpms{12, 20, 30};
    bool multimon = true;
    std::uint64_t seed = 1;
    std::set<std::string> sections{"sweep", "fading", "noise", "speed", "memory", "live"};
    double noiseMinutes = 10;
    double memoryMinutes = 600;
    bool quick = false;
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Processor time of the calling thread: on a shared machine the wall clock also counts
// the time others had the core.
double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Random beacon lines until they hold at least `chars` characters other than blanks.
std::vector<std::string> linesOf(std::size_t chars, std::uint64_t seed) {
    std::vector<std::string> lines;
    std::size_t n = 0;
    std::uint64_t k = 0;
    while (n < chars) {
        for (const std::string& l : randomBeaconLines(seed * 1000003 + k++, 1)) {
            n += static_cast<std::size_t>(
                std::count_if(l.begin(), l.end(), [](char c) { return c != ' '; }));
            lines.push_back(l);
        }
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + '\n';
    return s;
}

// Our decoder on a recording, as kestavo_listen runs it. Returns the heard text (lines
// joined) and the time it took.
struct Heard {
    std::string text;
    double seconds = 0;
};

Heard listenToFile(const std::string& path) {
    Heard h;
    std::optional<BeaconListener> listener;
    const auto start = Clock::now();
    readRecording(path, [&](const float* x, std::size_t n, double rate) {
        if (!listener)
            listener.emplace(rate);
        listener->push(x, n);
        for (const HeardLine& l : listener->takeLines())
            h.text += l.text + '\n';
    });
    if (listener) {
        listener->finish();
        for (const HeardLine& l : listener->takeLines())
            h.text += l.text + '\n';
    }
    h.seconds = seconds(Clock::now() - start);
    return h;
}

// multimon-ng's Morse mode behind a 100 Hz band-pass around the tone and level
// normalisation by sox, at the 22,050 Hz its demodulators expect; told the dit length, with
// its own timing detection (`fixedTiming` false) or with the dit and gap lengths fixed.
std::string multimonHears(const std::string& path, double toneHz, double wpm, bool fixedTiming) {
    const double dit = 1200 / wpm;
    char timing[64];
    if (fixedTiming)
        std::snprintf(timing, sizeof timing, "-d %.0f -g %.0f -y", dit, dit);
    else
        std::snprintf(timing, sizeof timing, "-d %.0f", dit);
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "sox -q '%s' -t raw -e signed-integer -b 16 -c 1 -r 22050 - "
                  "sinc %.0f-%.0f norm -1 2>/dev/null | "
                  "multimon-ng -q -c -a MORSE_CW %s -t raw - 2>/dev/null",
                  path.c_str(), toneHz - 50, toneHz + 50, timing);
    std::string out;
    if (FILE* p = ::popen(cmd, "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    // Its lines carry the demodulator's name in front.
    std::string text;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::string tag = "MORSE_CW: ";
        if (line.starts_with(tag))
            line.erase(0, tag.size());
        text += line + '\n';
    }
    return text;
}

// multimon-ng's best: the fewer errors of its two timing setups (auto timing does better
// at 20 WPM and in fading, fixed timing at 12 and 30 WPM).
CharacterErrors multimonBest(const std::string& sent, const std::string& path, double toneHz,
                             double wpm) {
    const CharacterErrors a = characterErrors(sent, multimonHears(path, toneHz, wpm, false));
    const CharacterErrors b = characterErrors(sent, multimonHears(path, toneHz, wpm, true));
    return a.errors <= b.errors ? a : b;
}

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

// The benchmark's signals: speed +-3 % per line, dash weight 2.7 to 3.3, a tone of 500 to
// 2,000 Hz chosen by the seed.
SynthOptions signalOptions(double wpm, double snrDb, std::uint64_t seed) {
    SynthOptions o;
    o.wpm = wpm;
    o.speedChange = 0.03;
    o.weightMin = 2.7;
    o.weightMax = 3.3;
    o.toneHz = 500 + double(seed % 1500);
    o.snrDb = snrDb;
    return o;
}

Score runPoint(const Point& p, const Settings& s, const std::string& folder) {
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

// Runs `count` jobs on `jobs` threads.
void parallel(int jobs, std::size_t count, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, jobs); ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;)
                job(i);
        });
    for (std::thread& t : threads)
        t.join();
}

std::string percent(const CharacterErrors& e) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%7.2f", 100 * e.rate());
    return buf;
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

void sweep(const Settings& s, const std::string& folder) {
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

void fading(const Settings& s, const std::string& folder) {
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

void noise(const Settings& s, const std::string& folder) {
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

void speed(const Settings& s) {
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

// Listening live against reading a file: the same signals pushed in 20 ms blocks to a live
// listener and in one go to a file listener; CER of each, and how long after its end in the
// stream each line came out (in samples pushed, so without the sound server's share).
void live(const Settings& s) {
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
        ListenHints hints;
        hints.live = true;
        BeaconListener listener(o.sampleRate, hints);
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

void memory(const Settings& s) {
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

[[noreturn]] void usage(int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: audio_bench [--quick] [--jobs N] [--chars N] [--wpm 12,20,30]\n"
                 "                   [--no-multimon] [--seed N] [--sections LIST]\n"
                 "                   [--noise-minutes N] [--memory-minutes N]\n"
                 "  sections: memory,speed,sweep,fading,noise,live (default: all)\n"
                 "  --quick: 20 WPM only, a narrower grid, 300 characters a point,\n"
                 "           2 minutes of noise, 20 minutes of stream\n");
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
    Settings s;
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
    }
    if (s.multimon && std::system("command -v multimon-ng >/dev/null && command -v sox "
                                  ">/dev/null") != 0) {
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
    std::filesystem::remove_all(folder);
    std::printf("\n(audio benchmark: %.0f s)\n", seconds(Clock::now() - start));
    return 0;
}
