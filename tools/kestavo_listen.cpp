// kestavo_listen: hears the beacon's Morse in audio recordings and prints the lines as
// text, one per line, for kestavo_decode or the window's input box.

#include "audio/audio_file.h"
#include "audio/listener.h"
#include "audio/live_capture.h"
#include "audio/sound_server_exit.h"
#include "tools/cli_options.h"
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
namespace cli = kestavo::cli;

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

enum OptionId { Help, Version, Wpm, Tone, Confidence, Live, Device, Duration, ListDevices };

constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Version, "--version"},
    {Wpm, "--wpm", cli::Takes::Value},
    {Tone, "--tone", cli::Takes::Value},
    {Confidence, "--confidence"},
    {Live, "--live"},
    {Device, "--device", cli::Takes::Value},
    {Duration, "--duration", cli::Takes::Value},
    {ListDevices, "--list-devices"},
};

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

// Parses a number within [lo, hi].
bool parseNumber(std::string_view text, double lo, double hi, double& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= lo && value <= hi;
}

// Reads a hint option's number within [lo, hi]; false after saying why it is wrong.
bool readHint(const cli::Arg& arg, double lo, double hi, double& value) {
    if (parseNumber(arg.value, lo, hi, value))
        return true;
    char range[64];
    std::snprintf(range, sizeof range, "a number from %g to %g", lo, hi);
    usageError(std::string(arg.name) + " needs " + range + ", not '" + std::string(arg.value) +
               "'");
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);

    ListenHints hints;
    bool confidence = false;
    std::vector<std::string> files;
    bool live = false;
    bool listDevices = false;
    kestavo::LiveRun run;

    const cli::Parsed parsed = cli::parse(argc, argv, kOptions);
    for (const cli::Arg& arg : parsed.args) {
        switch (arg.id) {
        case cli::kOperand:
            files.emplace_back(arg.value);
            break;
        case Help:
            return cli::printed(kUsage);
        case Version:
            return cli::printed("kestavo_listen 0.1\n");
        case Wpm:
            if (!readHint(arg, 8, 40, hints.wpm))
                return 2;
            break;
        case Tone:
            if (!readHint(arg, 200, 3500, hints.toneHz))
                return 2;
            break;
        case Confidence:
            confidence = true;
            break;
        case Live:
            live = true;
            break;
        case Device:
            run.deviceId = QByteArray(arg.value.data(), qsizetype(arg.value.size()));
            break;
        case Duration:
            if (!parseNumber(arg.value, 0.001, 1e7, run.seconds)) {
                usageError("--duration needs a number of seconds, not '" + std::string(arg.value) +
                           "'");
                return 2;
            }
            break;
        case ListDevices:
            listDevices = true;
            break;
        }
    }
    if (!parsed.error.empty()) {
        usageError(parsed.error);
        return 2;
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
