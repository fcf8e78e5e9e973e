// Real recordings: our decoder on each off-air recording of the shared folder as
// kestavo_listen hears it, scored against the recording's truth where it has one, with
// multimon-ng on the same files for comparison; and what is printed where a recording
// holds only noise.
#include "audio/synth/beacon_synth.h"
#include "bench/hearing/audio_sections.h"
#include "bench/hearing/listen_file.h"
#include "bench/hearing/multimon.h"
#include "bench/hearing/parallel_jobs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestavo::bench {

namespace {

using namespace kestavo::audio::synth;
namespace fs = std::filesystem;

// What the folder's README says of a recording: its tone and speed, for multimon-ng's
// band-pass and dit length only (ours is told nothing), and from when on it holds only noise.
struct Described {
    const char* file;
    double toneHz = 0; ///< 0: not given
    double wpm = 0;
    double quietAfterSeconds = 0; ///< 0: a signal throughout
};

// clang-format off
constexpr Described kDescribed[] = {
    {"6m-beacon-ssb-filter.flac", 1242, 15, 0},
    {"hf-30m-qso-end.flac", 700, 27, 0},
    {"lf-ndb-with-carriers.flac", 1023, 8, 0},
    {"hf-mostly-noise.flac", 0, 0, 12},
};
// clang-format on

bool isRecording(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".flac" || e == ".wav" || e == ".ogg" || e == ".opus";
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A truth's prosign, written <SK>, as its letters: the folder's README has it printed SK as
// well, and so does our decoder.
std::string prosignsAsLetters(std::string truth) {
    std::erase_if(truth, [](char c) { return c == '<' || c == '>'; });
    return truth;
}

Described describedAs(const std::string& file) {
    for (const Described& d : kDescribed)
        if (file == d.file)
            return d;
    return {file.c_str()};
}

} // namespace

void recordings(const BenchSettings& s) {
    std::error_code ec;
    if (!fs::is_directory(s.recordings, ec)) {
        std::printf("\n== Real recordings: no folder %s, skipped\n", s.recordings.c_str());
        return;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(s.recordings, ec))
        if (e.is_regular_file() && isRecording(e.path()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());

    std::printf("\n== Real recordings in %s\n", fs::weakly_canonical(s.recordings).c_str());
    std::printf("   CER against the truth (.txt): blanks removed, upper case, a prosign <SK> as "
                "SK, edit distance\n   over the truth's characters (\"truth\"); ours not told the "
                "tone or speed, multimon-ng\n   band-passed around the tone and told the speed "
                "that the folder's README gives; \"heard\":\n   characters ours printed; "
                "\"silent\": seconds of stretches whose\n   tone stood 10 dB or more out of the "
                "noise for 3 s or longer and "
                "gave no line\n");
    std::printf("  %-30s %5s  %10s  %17s  %5s  %6s  %s\n", "recording", "truth", "ours CER %",
                "multimon-ng CER %", "heard", "silent", "in the noise at the end");
    struct Row {
        std::string truth = "-", ours = "-", multimon = "-", heard, silent, quiet;
    };
    std::vector<Row> rows(files.size());
    const auto start = Clock::now();
    parallel(s.jobs, files.size(), [&](std::size_t i) {
        const fs::path& f = files[i];
        const Described d = describedAs(f.filename().string());
        const Heard h = listenToFile(f.string(), true);
        Row& r = rows[i];
        r.heard = std::to_string(characterErrors("", h.text).errors);
        char silent[32];
        std::snprintf(silent, sizeof silent, "%.0f s", h.silentStrongSeconds);
        r.silent = silent;
        fs::path truthFile = f;
        truthFile.replace_extension(".txt");
        char buf[64];
        if (fs::exists(truthFile)) {
            const std::string truth = prosignsAsLetters(readText(truthFile));
            const CharacterErrors e = characterErrors(truth, h.text);
            r.truth = std::to_string(e.sent);
            std::snprintf(buf, sizeof buf, "%.1f", 100 * e.rate());
            r.ours = buf;
            if (s.multimon && d.toneHz > 0) {
                std::snprintf(buf, sizeof buf, "%.1f",
                              100 * multimonBest(truth, f.string(), d.toneHz, d.wpm).rate());
                r.multimon = buf;
            }
        }
        if (d.quietAfterSeconds > 0) {
            std::size_t late = 0;
            for (const kestavo::audio::HeardLine& l : h.lines)
                if (l.endSeconds > d.quietAfterSeconds)
                    late += characterErrors("", l.text).errors;
            std::snprintf(buf, sizeof buf, "ours %zu characters in lines ending after %.0f s", late,
                          d.quietAfterSeconds);
            r.quiet = buf;
        }
    });
    for (std::size_t i = 0; i < files.size(); ++i)
        std::printf("  %-30s %5s  %10s  %17s  %5s  %6s%s%s\n", files[i].filename().c_str(),
                    rows[i].truth.c_str(), rows[i].ours.c_str(), rows[i].multimon.c_str(),
                    rows[i].heard.c_str(), rows[i].silent.c_str(),
                    rows[i].quiet.empty() ? "" : "  ", rows[i].quiet.c_str());
    std::printf("  (recordings: %.0f s)\n", seconds(Clock::now() - start));
    std::fflush(stdout);
}

} // namespace kestavo::bench
