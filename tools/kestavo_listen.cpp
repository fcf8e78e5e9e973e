// kestavo_listen: hears the beacon's Morse in audio recordings and prints the lines as
// text, one per line, for kestavo_decode or the window's input box.

#include "archive/archive_path.h"
#include "archive/utc_time.h"
#include "audio/listener.h"
#include "audio/live_capture.h"
#include "audio/recording_hearing.h"
#include "audio/sound/audio_file.h"
#include "audio/sound/sound_server_exit.h"
#include "heard/listen_store.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/standard_output.h"
#include "tools/listen_live.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kestavo::audio;
namespace cli = kestavo::cli;

constexpr std::string_view kUsage =
    "usage: kestavo_listen [--wpm N] [--tone HZ] [--confidence] [--explain]\n"
    "                      [--store [--archive PATH] [--start UTC]] FILE...\n"
    "       kestavo_listen --live [--device ID] [--duration SECONDS] [--wpm N] [--tone HZ]\n"
    "                      [--confidence] [--store [--archive PATH]]\n"
    "       kestavo_listen --list-devices\n"
    "\n"
    "Listens to each recording FILE in turn (WAV, FLAC, Ogg Vorbis, Opus and the other\n"
    "formats of libsndfile; any sample rate; several channels are mixed to one) for the\n"
    "beacon's Morse, and prints each beacon line it hears on a line of its own, ending\n"
    "in a line feed: ready for kestavo_decode or to paste into the window. A recording\n"
    "that held other stations is heard again with their tones set aside from its start;\n"
    "its lines are printed once it has been heard.\n"
    "\n"
    "  --wpm N         expected speed, 8 to 40 words per minute (a hint only)\n"
    "  --tone HZ       expected tone, 200 to 3500 Hz (a hint only)\n"
    "  --confidence    after each line's text, a tab and the confidence of each of its\n"
    "                  characters, blanks included: numbers from 0 to 1 with two\n"
    "                  decimals, separated by commas\n"
    "  --explain       say on standard error, for each stretch of keying heard in a\n"
    "                  recording, where it lies, its tone, speed and strength (SNR in\n"
    "                  2,500 Hz), and the lines it gave or why it gave none\n"
    "  --live          listen to a sound input instead of files, printing each line\n"
    "                  as soon as it ends, until interrupted (Ctrl+C ends it cleanly,\n"
    "                  the line under way printed first) or the duration is over\n"
    "  --device ID     the sound input to listen to (default: the first one)\n"
    "  --duration SECONDS\n"
    "                  stop listening after this many seconds\n"
    "  --list-devices  print the sound inputs, one a line: the id, a tab, the name\n"
    "  --store         also store each heard line in the telemetry archive, with the\n"
    "                  UTC time it was sent: live, from the clock; from a recording,\n"
    "                  its start plus the line's offset. The start comes from a SatNOGS\n"
    "                  file name (satnogs_<id>_<YYYY-MM-DDTHH-MM-SS>.ogg), else the file's\n"
    "                  metadata (a WAV bext time, a DATE comment), else --start, else\n"
    "                  the file's modification time less its length (stored as\n"
    "                  approximate). A line already stored is not stored again.\n"
    "  --archive PATH  the archive file (default:\n"
    "                  $XDG_DATA_HOME/kestavo_cw/telemetry.sqlite)\n"
    "  --start UTC     the recordings' start when neither name nor metadata tell it,\n"
    "                  e.g. 2024-05-01T12:00:00Z\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be read, a sound input could\n"
    "not be opened or went away, or the archive could not be written,\n"
    "2 for a wrong option, 3 when the output could not be written.\n";

enum OptionId {
    Help,
    Version,
    Wpm,
    Tone,
    Confidence,
    Explain,
    Live,
    Device,
    Duration,
    ListDevices,
    Store,
    ArchivePath,
    Start
};

constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Version, "--version"},
    {Wpm, "--wpm", cli::Takes::Value},
    {Tone, "--tone", cli::Takes::Value},
    {Confidence, "--confidence"},
    {Explain, "--explain"},
    {Live, "--live"},
    {Device, "--device", cli::Takes::Value},
    {Duration, "--duration", cli::Takes::Value},
    {ListDevices, "--list-devices"},
    {Store, "--store"},
    {ArchivePath, "--archive", cli::Takes::Value},
    {Start, "--start", cli::Takes::Value},
};

struct OutputFailed {};

void put(const std::string& s) {
    if (!cli::writeStandardOutput(s))
        throw OutputFailed{};
}

void printLines(const std::vector<HeardLine>& lines, bool confidence) {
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

// Where heard lines are stored, when they are: the archive, the recordings' start given on
// the command line, and whether storing has failed (then it stops, and the status is 1).
struct Storing {
    std::unique_ptr<kestavo::heard::ListenStore> store;
    std::optional<std::int64_t> start;
    bool failed = false;

    void lines(const std::vector<HeardLine>& heard) {
        std::string error;
        if (!store || failed || store->store(heard, error))
            return;
        std::fprintf(stderr, "kestavo_listen: %s\n", error.c_str());
        failed = true;
    }
};

// Listens to one file (read twice when it held other stations, so its lines are printed
// once it has been heard); returns an empty string, or why it could not be read. The lines
// heard before a read error are printed and stored.
std::string listenTo(const std::string& path, const ListenHints& hints, bool confidence,
                     Storing& storing) {
    if (RecordingReader reader; !reader.open(path))
        return reader.error();
    if (std::string error;
        storing.store && !storing.store->beginRecording(path, storing.start, error))
        return error;
    const RecordingHeard heard = hearRecording(path, hints);
    for (const StretchReport& report : heard.reports)
        std::fprintf(stderr, "kestavo_listen: %s: %s\n", path.c_str(),
                     describeStretch(report).c_str());
    printLines(heard.lines, confidence);
    storing.lines(heard.lines);
    return heard.read.error;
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
    bool store = false;
    std::string archivePath;
    Storing storing;

    const cli::Parsed parsed = cli::parse(argc, argv, kOptions);
    for (const cli::Arg& arg : parsed.args) {
        switch (arg.id) {
        case cli::kOperand:
            files.emplace_back(arg.value);
            break;
        case Help:
            return cli::printed(kUsage);
        case Version:
            return cli::printed("kestavo_listen " KESTAVO_VERSION "\n");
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
        case Explain:
            hints.explain = true;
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
        case Store:
            store = true;
            break;
        case ArchivePath:
            archivePath = arg.value;
            break;
        case Start:
            storing.start = kestavo::archive::parseUtc(arg.value);
            if (!storing.start) {
                usageError("--start needs a UTC time such as 2024-05-01T12:00:00Z, not '" +
                           std::string(arg.value) + "'");
                return 2;
            }
            break;
        }
    }
    if (!parsed.error.empty()) {
        usageError(parsed.error);
        return 2;
    }
    if (listDevices)
        kestavo::audio::exitAfterSoundServer(kestavo::listInputDevices(stdout, stderr));
    if (!store && (!archivePath.empty() || storing.start)) {
        usageError("--archive and --start go with --store");
        return 2;
    }
    if (live && storing.start) {
        usageError("--start is for recordings; live lines take the clock's time");
        return 2;
    }
    if (store) {
        if (archivePath.empty())
            archivePath = kestavo::archive::defaultArchivePath();
        std::string error;
        storing.store = kestavo::heard::ListenStore::open(archivePath, error);
        if (!storing.store) {
            std::fprintf(stderr, "kestavo_listen: %s\n", error.c_str());
            return 1;
        }
    }
    if (live) {
        if (hints.explain) {
            usageError("--explain is for recordings");
            return 2;
        }
        if (!files.empty()) {
            usageError("--live listens to a sound input, not to files");
            return 2;
        }
        run.hints = hints;
        run.started = [&](const QString& inputName) {
            if (storing.store)
                storing.store->beginLive(kestavo::archive::nowUtcMs(), inputName.toStdString());
        };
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
                storing.lines({line});
            },
            stderr);
        kestavo::audio::exitAfterSoundServer(outputFailed                    ? 3
                                             : storing.failed && status == 0 ? 1
                                                                             : status);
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
            const std::string error = listenTo(name, hints, confidence, storing);
            if (!error.empty()) {
                std::fprintf(stderr, "kestavo_listen: cannot read %s: %s\n", name.c_str(),
                             error.c_str());
                status = 1;
            }
        }
    } catch (const OutputFailed&) {
        return 3;
    }
    return storing.failed ? 1 : status;
}
