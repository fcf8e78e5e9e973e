// kestavo_satnogs: fetches one satellite's CW observations from SatNOGS Network, hears the
// beacon in their audio and files every line heard in the telemetry archive, with the
// observation and its station as its source; submit and import (their own files) send the
// operator's frames to SatNOGS DB and read its frames back.

#include "archive/archive_path.h"
#include "archive/telemetry_archive.h"
#include "satnogs/audio_cache.h"
#include "satnogs/fetch_run.h"
#include "satnogs/fetch_stop.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/option_values.h"
#include "tools/cli/standard_output.h"
#include "tools/satnogs_commands.h"
#include "tools/satnogs_progress.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace kestavo;
namespace cli = kestavo::cli;

// Repeats limits that the code enforces elsewhere, such as the 64 of kMostJobs and the list of
// statuses in main; a change to one needs the other.
constexpr std::string_view kUsage =
    "usage: kestavo_satnogs fetch --norad N [--since UTC] [--until UTC] [--station ID]\n"
    "                             [--status good|bad|unknown|failed|future]\n"
    "                             [--network URL] [--jobs N] [--timeout SECONDS]\n"
    "                             [--relist] [--keep-audio] [--archive PATH]\n"
    "       kestavo_satnogs submit ...   (kestavo_satnogs submit --help)\n"
    "       kestavo_satnogs import ...   (kestavo_satnogs import --help)\n"
    "\n"
    "Lists the satellite's CW observations on SatNOGS Network, downloads the audio of\n"
    "each one not heard before, hears the beacon in it and stores every line heard in\n"
    "the telemetry archive, timed from the observation's start and with the observation\n"
    "and its ground station as its source. One line per observation on standard output,\n"
    "and a summary; on a terminal, the progress on standard error.\n"
    "\n"
    "An observation heard before is skipped; one without audio yet, or whose audio could\n"
    "not be fetched or heard, is tried again on the next run. A run that is stopped loses\n"
    "nothing heard: the next one goes on from there. The archive keeps how far back the\n"
    "list (of this satellite, station and status) is settled, every observation in it\n"
    "heard, so that the next run reads the list only down to there.\n"
    "\n"
    "  --norad N       the satellite's NORAD catalogue number\n"
    "  --since UTC     only observations starting at or after this time, e.g.\n"
    "                  2024-05-01 or 2024-05-01T12:00:00Z\n"
    "  --until UTC     only observations starting before this time\n"
    "  --station ID    only this ground station's observations\n"
    "  --status S      only observations of this status: good, bad, unknown, failed\n"
    "                  or future\n"
    "  --network URL   the Network's address (default: https://network.satnogs.org)\n"
    "  --jobs N        observations heard at once, 1 to 64 (default: the number of\n"
    "                  processor cores)\n"
    "  --timeout SECONDS\n"
    "                  give a request up after this long without an answer, 1 to 3600\n"
    "                  (default: 60); it is tried three times in all\n"
    "  --relist        read the whole list again, as if no run had read it before\n"
    "  --keep-audio    keep each observation's audio in the cache once it is heard\n"
    "                  and filed (otherwise it is removed then)\n"
    "  --archive PATH  the archive file (default:\n"
    "                  $XDG_DATA_HOME/kestavo_cw/telemetry.sqlite)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "The audio is downloaded into $XDG_CACHE_HOME/kestavo_cw/satnogs, that is\n"
    "~/.cache/kestavo_cw/satnogs when XDG_CACHE_HOME is unset.\n"
    "The environment variable SATNOGS_NETWORK_TOKEN, when set, holds a Network API key:\n"
    "it is sent to the Network only, never to the hosts serving audio, and allows more\n"
    "list requests an hour (240 instead of 60; the program keeps within them).\n"
    "\n"
    "Exit status: 0 when every observation listed was heard or has no audio yet,\n"
    "1 when the list could not be read or the archive could not be written,\n"
    "2 for a wrong option, 3 when the output could not be written, 4 when some\n"
    "observations are left to be tried again (their audio could not be fetched or\n"
    "heard, or the list was not read to its end).\n";

/// The most observations heard at once: far more threads than cores only costs memory.
constexpr int kMostJobs = 64;

// Each id links a row of kOptions with its case in main's switch. The commands are not among them:
// "fetch" arrives there as an operand, while submit and import are taken before parsing.
enum OptionId {
    Help,
    Version,
    Norad,
    Since,
    Until,
    Station,
    Status,
    Network,
    Jobs,
    Timeout,
    Relist,
    KeepAudio,
    Archive
};

// A row needs cli::Takes::Value when its case in main reads arg.value; the rows without it are
// switches that stand alone.
constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Version, "--version"},
    {Norad, "--norad", cli::Takes::Value},
    {Since, "--since", cli::Takes::Value},
    {Until, "--until", cli::Takes::Value},
    {Station, "--station", cli::Takes::Value},
    {Status, "--status", cli::Takes::Value},
    {Network, "--network", cli::Takes::Value},
    {Jobs, "--jobs", cli::Takes::Value},
    {Timeout, "--timeout", cli::Takes::Value},
    {Relist, "--relist"},
    {KeepAudio, "--keep-audio"},
    {Archive, "--archive", cli::Takes::Value},
};

int usageError(std::string_view message) {
    return cli::usageError(kProgram, kUsage, message);
}

} // namespace

// Passes submit and import on to their own functions and does the fetch itself: options first,
// then the cache folder and the archive, then the run with its callbacks, and at last the summary
// and status. A usage error therefore returns before the archive is opened or anything is fetched.
int main(int argc, char** argv) {
    // A write to a pipe or socket closed at the other end then returns an error instead of ending
    // the process, so a run whose reader has gone can still finish in order and return its status.
    std::signal(SIGPIPE, SIG_IGN);
    // Dropping the program's name makes the command word the new argv[0], so "kestavo_satnogs
    // submit --help" arrives there as "submit --help". Only the first argument is compared:
    // "submit" after an option reaches the loop below and is refused as an unknown command.
    if (argc > 1 && std::string_view(argv[1]) == "submit")
        return submitCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "import")
        return importCommand(argc - 1, argv + 1);

    satnogs::FetchSettings settings;
    settings.network = QUrl(satnogs::kDefaultNetworkRoot);
    // hardware_concurrency() may return 0 when the number of cores is not known; at least one job
    // must remain.
    settings.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string archivePath;
    bool fetch = false;
    const cli::Parsed parsed = cli::parse(argc, argv, kOptions);
    for (const cli::Arg& arg : parsed.args) {
        switch (arg.id) {
        case cli::kOperand:
            // Exactly one operand is accepted, the word "fetch"; a second one is refused even if
            // it is "fetch" again.
            if (arg.value != "fetch" || fetch)
                return usageError("unknown command '" + std::string(arg.value) + "'");
            fetch = true;
            break;
        case Help:
            return cli::printed(kUsage);
        case Version:
            return cli::printed("kestavo_satnogs " KESTAVO_VERSION "\n");
        case Norad:
            // readNorad writes the number into the filter and returns the error text, which is
            // empty on success. readTime, readRoot and readTimeout below are used in the same way.
            if (const std::string e = readNorad(arg, settings.filter.noradId); !e.empty())
                return usageError(e);
            break;
        case Since:
        case Until:
            // Both options share the parsing; the id only chooses which field of the filter
            // receives the time.
            if (const std::string e = readTime(arg, arg.id == Since ? settings.filter.sinceMs
                                                                    : settings.filter.untilMs);
                !e.empty())
                return usageError(e);
            break;
        case Station:
            // Station ids start at 1, so 0 is refused, and the upper bound keeps the number within
            // an int.
            if (const auto n = cli::wholeNumberIn(arg.value, 1, std::numeric_limits<int>::max()))
                settings.filter.station = *n;
            else
                return usageError(cli::needs(arg, "a station id"));
            break;
        case Status:
            // The comparison is exact, so "Good" is refused. Past this point the filter holds one
            // of these five words, or what it held before when the option is not given.
            if (arg.value != "good" && arg.value != "bad" && arg.value != "unknown" &&
                arg.value != "failed" && arg.value != "future")
                return usageError(cli::needs(arg, "one of good, bad, unknown, failed and future"));
            settings.filter.status = arg.value;
            break;
        case Network:
            if (const std::string e = readRoot(arg, settings.network, satnogs::kDefaultNetworkRoot);
                !e.empty())
                return usageError(e);
            break;
        case Jobs:
            if (const auto n = cli::wholeNumberIn(arg.value, 1, kMostJobs))
                settings.jobs = *n;
            else
                return usageError(cli::needs(arg, cli::numberFromTo(1, kMostJobs)));
            break;
        case Timeout:
            if (const std::string e = readTimeout(arg, settings.stallTimeoutMs); !e.empty())
                return usageError(e);
            break;
        case Relist:
            settings.relist = true;
            break;
        case KeepAudio:
            settings.keepAudio = true;
            break;
        case Archive:
            archivePath = arg.value;
            break;
        }
    }
    // Comes after the loop, so a --help or --version among the parsed arguments is answered even
    // when another argument was wrong.
    if (parsed.failure.failed())
        return usageError(parsed.failure.message());
    // Catches a call with options alone, such as "--norad 5", which the loop accepts without
    // complaint.
    if (!fetch)
        return usageError("no command given (fetch, submit or import)");
    // Needs the satellite's number and both times together, so it can run only when every option
    // has been read.
    if (const std::string e = lackOrClash("fetch", settings.filter.noradId, settings.filter.sinceMs,
                                          settings.filter.untilMs);
        !e.empty())
        return usageError(e);

    // Qt's event and network classes need one application object. Being declared before the
    // archive, the output and the callbacks, it is destroyed after them, at main's return.
    QCoreApplication app(argc, argv);
    settings.key = satnogs::networkKeyFromEnvironment();
    settings.cacheFolder = satnogs::defaultCacheFolder();
    // Checked before the archive is opened, so a run that has nowhere to put its audio leaves the
    // archive untouched.
    if (settings.cacheFolder.empty())
        return cli::fail(kProgram,
                         "no folder for the audio: neither XDG_CACHE_HOME nor HOME is set");
    if (archivePath.empty())
        archivePath = archive::defaultArchivePath();
    archive::ArchiveError error;
    // Null means failure, with the reason in `error`. The pointer stays in main because
    // fetchObservations gets only a reference to the archive, which must live until the fetch
    // returns.
    const auto store = archive::TelemetryArchive::open(archivePath, error);
    if (!store)
        return cli::fail(kProgram, error.message);

    cli::StandardOutput out;
    ProgressLine progress;
    // The callbacks hold `out` and `progress` by reference, so both are declared first and outlive
    // them.
    satnogs::FetchEvents events;
    events.notice = [&](const std::string& text) { progress.say(text); };
    // Problems are shown just as notices are; what went wrong reaches the exit status through the
    // report, not through this callback.
    events.problem = events.notice;
    // Standard output and the progress line may share one terminal, so the text is written inside
    // progress.around() and not directly. Flushing for each observation lets a pipe or log show it
    // as soon as it is filed. A failed flush is not acted on here; out.status() takes account of
    // it at the end.
    events.filed = [&](const std::string& text) {
        progress.around([&] {
            out.buffer() += text + '\n';
            out.flush();
        });
    };
    events.progress = [&](const satnogs::FetchProgress& p) { progress.show(p); };
    const satnogs::FetchReport report = satnogs::fetchObservations(settings, *store, events);
    // The progress line must be finished before the error or the summary is written, or they could
    // run into it on a terminal.
    progress.end();
    // A run that failed as a whole gets a message and no summary; the lines of observations filed
    // earlier have already been written.
    if (report.failure.failed()) {
        out.flush();
        return out.status(cli::fail(kProgram, report.failure.message()));
    }
    // With made-up counts this reads "12 observations listed: 7 heard (31 lines, 4 new frames), 3
    // heard before, 1 without audio yet, 1 left to try again".
    out.buffer() += std::to_string(report.listed) +
                    " observations listed: " + std::to_string(report.heard) + " heard (" +
                    std::to_string(report.lines) + " lines, " + std::to_string(report.newFrames) +
                    " new frames), " + std::to_string(report.alreadyHeard) + " heard before, " +
                    std::to_string(report.noAudioYet) + " without audio yet, " +
                    std::to_string(report.failed) + " left to try again\n";
    out.flush();
    // Observations without audio yet do not count against the run, so one such observation and
    // nothing else left over still gives 0. A list not read to its end gives cli::kLeftForNextRun
    // even when report.failed is 0.
    return out.status(report.failed > 0 || report.listIncomplete ? cli::kLeftForNextRun : 0);
}
