// kestavo_listen: hears the beacon's Morse in audio recordings and prints the lines as
// text, one per line, for kestavo_decode or the window's input box.

#include "audio/audio_file.h"
#include "audio/listener.h"
#include "audio/live_capture.h"
#include "tools/listen_live.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestavo::audio;

constexpr std::string_view kUsage =
    "usage: kestavo_listen [--wpm N] [--tone HZ] [--confidence] FILE...\n"
    "       kestavo_listen --live [--device ID] [--duration SECONDS] [--wpm N] [--tone HZ]\n"
    "                      [--confidence]\n"
    "       kestavo_listen --list-devices\n"
    "\n"
    "Listens to each recording FILE in turn (WAV, FLAC, Ogg Vorbis, Opus and the other\n"
    "formats of libsndfile; any sample rate; several channels are mixed to one) for the\n"
    "beacon's Morse, and prints each beacon line it hears on a line of its own, ending\n"
    "in a line feed: ready for kestavo_decode or to paste into the window.\n"
    "\n"
    "  --wpm N         expected speed, 8 to 40 words per minute (a hint only)\n"
    "  --tone HZ       expected tone, 200 to 3500 Hz (a hint only)\n"
    "  --confidence    after each line's text, a tab and the confidence of each of its\n"
    "                  characters, blanks included: numbers from 0 to 1 with two\n"
    "                  decimals, separated by commas\n"
    "  --live          listen to a sound input instead of files, printing each line\n"
    "                  as soon as it ends, until interrupted (Ctrl+C ends it cleanly,\n"
    "                  the line under way printed first) or the duration is over\n"
    "  --device ID     the sound input to listen to (default: the first one)\n"
    "  --duration SECONDS\n"
    "                  stop listening after this many seconds\n"
    "  --list-devices  print the sound inputs, one a line: the id, a tab, the name\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be read or a sound input could\n"
    "not be opened or went away,\n"
    "2 for a wrong option, 3 when the output could not be written.\n";

struct OutputFailed {};

void put(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw OutputFailed{};
        done += static_cast<std::size_t>(n);
    }
}

void printLines(std::vector<HeardLine> lines, bool confidence) {
    std::string out;
    for (const HeardLine& line : lines) {
        out += line.text;
        if (confidence) {
            out += '\t';
            char buf[16];
            for (std::size_t i = 0; i < line.confidence.size(); ++i) {
                const float c = line.confidence[i];
                const double v = std::isfinite(c) ? std::clamp<double>(c, 0, 1) : 0;
                const int n = std::snprintf(buf, sizeof buf, "%s%.2f", i ? "," : "", v);
                out.append(buf, static_cast<std::size_t>(n));
            }
        }
        out += '\n';
    }
    put(out);
}

// Listens to one file; returns an empty string, or why it could not be read.
std::string listenTo(const std::string& path, const ListenHints& hints, bool confidence) {
    RecordingReader reader;
    if (!reader.open(path))
        return reader.error();
    BeaconListener listener(reader.sampleRate(), hints);
    std::vector<float> block;
    while (reader.read(block)) {
        listener.push(block.data(), block.size());
        printLines(listener.takeLines(), confidence);
    }
    listener.finish();
    printLines(listener.takeLines(), confidence);
    return reader.error();
}

void usageError(const std::string& message) {
    std::fprintf(stderr, "kestavo_listen: %s\n%.*s", message.c_str(),
                 static_cast<int>(kUsage.size()), kUsage.data());
}

// Parses a hint's number within [lo, hi].
bool parseHint(std::string_view text, double lo, double hi, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= lo && value <= hi;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);

    ListenHints hints;
    bool confidence = false;
    std::vector<std::string> files;
    bool optionsDone = false;
    struct Hint {
        std::string_view name;
        double lo, hi;
        double* value;
    } hintOptions[] = {{"--wpm", 8, 40, &hints.wpm}, {"--tone", 200, 3500, &hints.toneHz}};
    bool live = false;
    bool listDevices = false;
    kestavo::LiveRun run;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || arg == "-" || !arg.starts_with("-")) {
            files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        }
        if (arg == "--version") {
            std::fputs("kestavo_listen 0.1\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        }
        if (arg == "--confidence") {
            confidence = true;
            continue;
        }
        if (arg == "--live") {
            live = true;
            continue;
        }
        if (arg == "--list-devices") {
            listDevices = true;
            continue;
        }
        if (arg == "--device" || arg.starts_with("--device=")) {
            if (arg == "--device" && i + 1 >= argc) {
                usageError("--device needs a value");
                return 2;
            }
            run.deviceId = arg == "--device"
                               ? QByteArray(argv[++i])
                               : QByteArray(arg.substr(9).data(), qsizetype(arg.size() - 9));
            continue;
        }
        if (arg == "--duration" || arg.starts_with("--duration=")) {
            if (arg == "--duration" && i + 1 >= argc) {
                usageError("--duration needs a value");
                return 2;
            }
            const std::string_view value =
                arg == "--duration" ? std::string_view(argv[++i]) : arg.substr(11);
            if (!parseHint(value, 0.001, 1e7, run.seconds)) {
                usageError("--duration needs a number of seconds, not '" + std::string(value) +
                           "'");
                return 2;
            }
            continue;
        }
        bool known = false;
        for (const Hint& h : hintOptions) {
            std::string_view value;
            if (arg == h.name) {
                if (i + 1 >= argc) {
                    usageError(std::string(h.name) + " needs a value");
                    return 2;
                }
                value = argv[++i];
            } else if (arg.starts_with(h.name) && arg.size() > h.name.size() &&
                       arg[h.name.size()] == '=') {
                value = arg.substr(h.name.size() + 1);
            } else {
                continue;
            }
            known = true;
            if (!parseHint(value, h.lo, h.hi, *h.value)) {
                char range[64];
                std::snprintf(range, sizeof range, "a number from %g to %g", h.lo, h.hi);
                usageError(std::string(h.name) + " needs " + range + ", not '" +
                           std::string(value) + "'");
                return 2;
            }
            break;
        }
        if (!known) {
            usageError("unknown option '" + std::string(arg) + "'");
            return 2;
        }
    }
    if (listDevices)
        kestavo::audio::exitAfterSoundServer(kestavo::listInputDevices(stdout, stderr));
    if (live) {
        if (!files.empty()) {
            usageError("--live listens to a sound input, not to files");
            return 2;
        }
        run.hints = hints;
        bool outputFailed = false;
        const int status = kestavo::listenLive(
            run,
            [&](const HeardLine& line) {
                if (outputFailed)
                    return;
                try {
                    printLines({line}, confidence);
                } catch (const OutputFailed&) {
                    outputFailed = true;
                }
            },
            stderr);
        kestavo::audio::exitAfterSoundServer(outputFailed ? 3 : status);
    }
    if (!run.deviceId.isEmpty() || run.seconds > 0) {
        usageError("--device and --duration go with --live");
        return 2;
    }
    if (files.empty()) {
        usageError("no recording named");
        return 2;
    }

    int status = 0;
    try {
        for (const std::string& name : files) {
            const std::string error = listenTo(name, hints, confidence);
            if (!error.empty()) {
                std::fprintf(stderr, "kestavo_listen: cannot read %s: %s\n", name.c_str(),
                             error.c_str());
                status = 1;
            }
        }
    } catch (const OutputFailed&) {
        return 3;
    }
    return status;
}
