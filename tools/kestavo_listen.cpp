// kestavo_listen: hears the beacon's Morse in audio recordings and prints the lines as
// text, one per line, for kestavo_decode or the window's input box.

#include "archive/archive_path.h"
#include "archive/time/utc_time.h"
#include "audio/listener.h"
#include "audio/live/live_capture.h"
#include "audio/live/sound_server_exit.h"
#include "audio/recording/recording_hearing.h"
#include "audio/sound/audio_file.h"
#include "heard/listen_store.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/option_values.h"
#include "tools/cli/standard_output.h"
#include "tools/listen_live.h"

#include <algorithm>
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

// The live mode's own messages use the same constant, so errors from either source begin alike.
constexpr std::string_view kProgram = kestavo::kListenProgram;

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

// Each id ties a row of kOptions to its case in main's switch. A new option needs an id, a row, a
// case and a paragraph in kUsage.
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

// The rows marked cli::Takes::Value are the ones whose case in main reads arg.value. Both --help
// and -h carry the same id, so one case serves them.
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

// Writes the lines, each with its characters' confidence when asked; false when standard
// output has failed, now or before.
bool printLines(cli::StandardOutput& stdOut, const std::vector<HeardLine>& lines, bool confidence) {
    // Refers to the output's own buffer: the whole batch is gathered there and written by the
    // single flush at the end. An empty batch adds nothing but still flushes, so the result tells
    // the caller whether output works.
    std::string& out = stdOut.buffer();
    for (const HeardLine& line : lines) {
        out += line.text;
        if (confidence) {
            out += '\t';
            char buf[16];
            for (std::size_t i = 0; i < line.confidence.size(); ++i) {
                const float c = line.confidence[i];
                // std::clamp passes NaN through, which would print as "nan", so a value that is
                // not finite counts as 0. Of the others, 1.3 becomes 1.00 and -0.2 becomes 0.00.
                const double v = std::isfinite(c) ? std::clamp<double>(c, 0, 1) : 0;
                // With v held to 0..1 the longest piece is ",1.00", five characters and the
                // terminator, so buf cannot be cut short and n is the length written. The first
                // value has no comma: 0.5 and 0.987 give "0.50,0.99".
                const int n = std::snprintf(buf, sizeof buf, "%s%.2f", i ? "," : "", v);
                out.append(buf, static_cast<std::size_t>(n));
            }
        }
        out += '\n';
    }
    return stdOut.flush();
}

// Where heard lines are stored, when they are: the archive, the recordings' start given on
// the command line, and whether storing has failed (then it stops, and the status is
// cli::kFailed).
struct Storing {
    // Null without --store; lines() then does nothing, so callers need not ask first.
    std::unique_ptr<kestavo::heard::ListenStore> store;
    std::optional<std::int64_t> start;
    bool failed = false;

    // Hands one batch to the store. The first failure is reported and sets `failed`, so later
    // batches are dropped without repeating the message, while hearing and printing go on. main
    // turns the flag into the exit status at the end.
    void lines(const std::vector<HeardLine>& heard) {
        if (!store || failed)
            return;
        if (const kestavo::archive::ArchiveError failure = store->store(heard); failure.failed()) {
            cli::say(kProgram, failure.message);
            failed = true;
        }
    }
};

// Listens to one file (read twice when it held other stations, so its lines are printed
// once it has been heard); returns no failure, or that it could not be read. The lines
// heard before a read error are printed and stored; none are stored once output has failed.
kestavo::Failure listenTo(const std::string& path, const ListenHints& hints, bool confidence,
                          Storing& storing, cli::StandardOutput& out) {
    // A throwaway reader only tries the file, so one that cannot be opened is reported before the
    // store is told of a recording or any hearing starts.
    if (kestavo::Failure failure = RecordingReader().open(path); failure.failed())
        return failure;
    if (storing.store) {
        // Must come before storing.lines() below, as it tells the store which recording the next
        // lines belong to. It runs anew for each file, with the same --start value each time.
        kestavo::Failure failure = storing.store->beginRecording(path, storing.start);
        if (failure.failed())
            return failure;
    }
    // Returns only when the whole file has been heard. A read error does not lose the result: it
    // comes back in heard.read.failure beside the lines heard until then, and is handed on at the
    // end.
    const RecordingHeard heard = hearRecording(path, hints);
    for (const StretchReport& report : heard.reports)
        cli::say(kProgram, path + ": " + describeStretch(report));
    // The empty failure does not mean success: main asks out.failed() right after this call,
    // before it looks at what was returned.
    if (!printLines(out, heard.lines, confidence))
        return {};
    storing.lines(heard.lines);
    return heard.read.failure;
}

int usageError(std::string_view message) {
    return cli::usageError(kProgram, kUsage, message);
}

} // namespace

// Gathers all the options first, since they may come in any order, and then goes one of three
// ways: list the inputs, listen live, or hear the files in turn. Checks on options that exclude
// each other stand after the loop, where it is known what was given.
int main(int argc, char** argv) {
    // When the reader of a pipe goes away, as with "| head -1", a write then fails with an error
    // instead of killing the process, and the program can still end with its own status for failed
    // output.
    std::signal(SIGPIPE, SIG_IGN);
    // Live listening opens descriptors of its own, one of which could take a closed standard
    // output's number and receive the lines.
    cli::holdClosedStandardOutput();

    ListenHints hints;
    bool confidence = false;
    std::vector<std::string> files;
    bool live = false;
    bool listDevices = false;
    // Filled by --device and --duration even without --live; the check after the live branch uses
    // what was set here to refuse them for recordings.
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
        case Tone: {
            // The id picks the range here and the field to set below: --wpm 50 is refused with 8
            // to 40 in the message, while --tone 50 is refused with 200 to 3500. kUsage states the
            // same limits in words.
            const double lo = arg.id == Wpm ? 8 : 200, hi = arg.id == Wpm ? 40 : 3500;
            const auto hint = cli::numberIn(arg.value, lo, hi);
            if (!hint)
                return usageError(cli::needs(arg, cli::numberFromTo(lo, hi)));
            (arg.id == Wpm ? hints.wpm : hints.toneHz) = *hint;
            break;
        }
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
            // Copies the bytes with an explicit length, so nothing depends on a terminating NUL.
            run.deviceId = QByteArray(arg.value.data(), qsizetype(arg.value.size()));
            break;
        case Duration:
            // The lower bound lies above 0 because run.seconds == 0 means listening until
            // interrupted: --duration 0 is refused rather than taken as endless.
            if (const auto seconds = cli::numberIn(arg.value, 0.001, 1e7))
                run.seconds = *seconds;
            else
                return usageError(cli::needs(arg, "a number of seconds"));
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
            // An unreadable time leaves the optional empty and is refused at once, so later on a
            // set start means that a valid --start was given.
            storing.start = cli::utcTime(arg.value);
            if (!storing.start)
                return usageError(cli::needs(arg, cli::kUtcTimeNeeded));
            break;
        }
    }
    // Looked at only after the loop, so a --help or --version that parse handed over is answered
    // first, even when another option was wrong.
    if (parsed.failure.failed())
        return usageError(parsed.failure.message());
    // No return follows: main counts on this call ending the process with the listing's status,
    // since otherwise the run would go on into the checks below. The live branch ends the same
    // way.
    if (listDevices)
        kestavo::audio::exitAfterSoundServer(kestavo::listInputDevices());
    if (!store && (!archivePath.empty() || storing.start))
        return usageError("--archive and --start go with --store");
    if (live && storing.start)
        return usageError("--start is for recordings; live lines take the clock's time");
    if (store) {
        if (archivePath.empty())
            archivePath = kestavo::archive::defaultArchivePath();
        kestavo::archive::ArchiveError failure;
        // The archive is opened before any hearing, so one that cannot be used ends the program at
        // once and not after a long recording. open gives null on failure and puts the reason in
        // `failure`.
        storing.store = kestavo::heard::ListenStore::open(archivePath, failure);
        if (!storing.store)
            return cli::fail(kProgram, failure.message);
    }
    if (live) {
        // The stretch reports are printed by listenTo, which the live mode does not go through.
        if (hints.explain)
            return usageError("--explain is for recordings");
        if (!files.empty())
            return usageError("--live listens to a sound input, not to files");
        // Copied only now, when the loop is over, so --wpm or --tone count even when they stand
        // after --live.
        run.hints = hints;
        // listenLive calls this after the capture has started and before it enters its event loop,
        // so the store has the start time and the input's name before lines are handled there.
        run.started = [&](const QString& inputName) {
            if (storing.store)
                storing.store->beginLive(kestavo::archive::nowUtcMs(), inputName.toStdString());
        };
        cli::StandardOutput out;
        const int status = kestavo::listenLive(run, [&](const HeardLine& line) {
            // The line whose printing fails is still stored; none after it.
            if (out.failed())
                return;
            // The result can be dropped because `out` remembers the failure: the test above sees
            // it at the next line, and out.status() at the end of the run.
            printLines(out, {line}, confidence);
            storing.lines({line});
        });
        // A failure to store turns a status of 0 into cli::kFailed but leaves any other status as
        // it is. out.status() comes last, so that a failed output can still decide the result.
        kestavo::audio::exitAfterSoundServer(
            out.status(storing.failed && status == 0 ? cli::kFailed : status));
    }
    // Reached only without --live. Testing for more than 0 is enough to tell that --duration was
    // given, as the loop accepts nothing smaller than 0.001.
    if (!run.deviceId.isEmpty() || run.seconds > 0)
        return usageError("--device and --duration go with --live");
    if (files.empty())
        return usageError("no recording named");

    int status = 0;
    cli::StandardOutput out;
    // A file that cannot be read does not stop the run. With a, b and c named and b unreadable,
    // the lines of a and c are still printed, and b's failure stays in status. Failed output does
    // end the loop, as further lines could not be printed.
    for (const std::string& name : files) {
        const kestavo::Failure failure = listenTo(name, hints, confidence, storing, out);
        if (out.failed())
            return out.status(status);
        if (failure.failed())
            status = cli::fail(kProgram, failure.message());
    }
    return storing.failed ? cli::kFailed : status;
}
