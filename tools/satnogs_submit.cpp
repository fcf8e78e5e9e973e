// kestavo_satnogs submit: the beacon frames the operator's own station heard, sent to
// SatNOGS DB under its callsign and position, each once.
#include "archive/time/utc_time.h"
#include "satnogs/submit_run.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/option_values.h"
#include "tools/cli/standard_output.h"
#include "tools/satnogs_commands.h"

#include <QCoreApplication>
#include <string>
#include <string_view>

namespace kestavo {

namespace {

namespace cli = kestavo::cli;

// The limits here repeat kLongestTimeoutSeconds and kDefaultDb by hand, and the exit statuses
// describe what submitCommand() returns, so they have to be changed together.
constexpr std::string_view kUsage =
    "usage: kestavo_satnogs submit --norad N [--callsign CALL] [--lat DEG] [--lon DEG]\n"
    "                              [--since UTC] [--until UTC] [--db URL] [--dry-run]\n"
    "                              [--timeout SECONDS] [--archive PATH]\n"
    "\n"
    "Sends SatNOGS DB each beacon line of the archive that your own station heard (live,\n"
    "from your recordings, typed) at a known time, with that time, under your callsign\n"
    "and position. Lines heard in SatNOGS observations or read from SatNOGS DB are never\n"
    "sent, nor a line heard only in a recording whose start was estimated. The archive\n"
    "remembers what was sent where and when, so each line is sent once: a second run\n"
    "sends nothing new. One line per frame on standard output, and a summary.\n"
    "\n"
    "  --norad N        the satellite's NORAD catalogue number\n"
    "  --callsign CALL  the callsign the frames are sent under\n"
    "  --lat DEG        your station's latitude, decimal degrees, north positive\n"
    "  --lon DEG        your station's longitude, decimal degrees, east positive\n"
    "                   (a negative value as --lon=-70.5)\n"
    "  --since UTC      only lines heard at or after this time\n"
    "  --until UTC      only lines heard before this time\n"
    "  --db URL         SatNOGS DB's address (default: https://db.satnogs.org)\n"
    "  --dry-run        print the requests that would be sent; send and remember nothing\n"
    "  --timeout SECONDS\n"
    "                   give a request up after this long without an answer, 1 to 3600\n"
    "                   (default: 60); it is tried three times in all\n"
    "  --archive PATH   the archive file (default:\n"
    "                   $XDG_DATA_HOME/kestavo_cw/telemetry.sqlite)\n"
    "  --help           show this help\n"
    "\n"
    "The callsign and position may be set instead in $XDG_CONFIG_HOME/kestavo_cw/satnogs.ini\n"
    "(~/.config/kestavo_cw/satnogs.ini), as lines 'callsign = ...', 'latitude = ...',\n"
    "'longitude = ...'; the options win. Without them, or at 0,0, nothing is sent.\n"
    "\n"
    "Exit status: 0 when every line due was sent, 1 when the archive or satnogs.ini could\n"
    "not be read or written or the database answered so that no frame could be taken, 2\n"
    "for a wrong option or a missing callsign or position, 3 when the output could not be\n"
    "written, 4 when frames were left for the next run (the database failed or did not\n"
    "answer), 5 when the database refused some frames (they are not sent again).\n";

/// The longest callsign SatNOGS DB keeps (characters).
constexpr std::size_t kLongestCallsign = 45;

// Lat and Lon, like Since and Until, share a case in submitCommand(), which tells them apart by
// these ids.
enum OptionId { Help, Norad, Callsign, Lat, Lon, Since, Until, Db, DryRun, Timeout, Archive };

// --dry-run and the help options name no cli::Takes::Value: they are switches, and their cases do
// not look at arg.value.
constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Norad, "--norad", cli::Takes::Value},
    {Callsign, "--callsign", cli::Takes::Value},
    {Lat, "--lat", cli::Takes::Value},
    {Lon, "--lon", cli::Takes::Value},
    {Since, "--since", cli::Takes::Value},
    {Until, "--until", cli::Takes::Value},
    {Db, "--db", cli::Takes::Value},
    {DryRun, "--dry-run"},
    {Timeout, "--timeout", cli::Takes::Value},
    {Archive, "--archive", cli::Takes::Value},
};

int usageError(std::string_view message) {
    return cli::usageError("kestavo_satnogs submit", kUsage, message);
}

// Used for the option and for the callsign from satnogs.ini, so both obey the same rule. The
// length is counted in bytes, which here equals characters because only ASCII is accepted.
bool goodCallsign(std::string_view call) {
    if (call.empty() || call.size() > kLongestCallsign)
        return false;
    // Keeps '!' to '~'. A byte above 127 fails whether char is signed or not: it is either
    // negative, and so below the blank, or greater than '~'.
    for (const char c : call)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

} // namespace

// Values are gathered from the options, then completed from satnogs.ini, then checked as a whole,
// and only after that is the archive opened. Nothing can be sent before the callsign and position
// have passed these checks.
int submitCommand(int argc, char** argv) {
    satnogs::SubmitSettings settings;
    settings.db = QUrl(kDefaultDb);
    std::string callsign;
    // Kept optional until both sources have been read, because 0 is a valid latitude or longitude
    // and could not stand for "not given".
    std::optional<double> lat, lon;
    // Held apart from the settings so that lackOrClash() can see which of the two were really
    // given.
    std::optional<std::int64_t> since, until;
    std::string archivePath;
    const cli::Parsed parsed = cli::parse(argc, argv, kOptions);
    for (const cli::Arg& arg : parsed.args) {
        switch (arg.id) {
        case cli::kOperand:
            return usageError("unexpected '" + std::string(arg.value) + "'");
        case Help:
            return cli::printed(kUsage);
        case Norad:
            if (const std::string e = readNorad(arg, settings.noradId); !e.empty())
                return usageError(e);
            break;
        case Callsign:
            // Checked here as well as after satnogs.ini is read, so that the message can name the
            // option. An empty value is refused, which lets an empty `callsign` mean that the
            // option was absent.
            if (!goodCallsign(arg.value))
                return usageError(cli::needs(arg, "a callsign of 1 to 45 characters, no blanks"));
            callsign = arg.value;
            break;
        case Lat:
        case Lon: {
            // The two cases differ only in their range and in the variable filled: 95 is refused
            // as a latitude but accepted as a longitude. The limits themselves are allowed.
            const bool north = arg.id == Lat;
            const double limit = north ? 90 : 180;
            const auto v = cli::numberIn(arg.value, -limit, limit);
            if (!v)
                return usageError(cli::needs(arg, north ? "decimal degrees from -90 to 90"
                                                        : "decimal degrees from -180 to 180"));
            (arg.id == Lat ? lat : lon) = v;
            break;
        }
        case Since:
        case Until:
            if (const std::string e = readTime(arg, arg.id == Since ? since : until); !e.empty())
                return usageError(e);
            break;
        case Db:
            if (const std::string e = readRoot(arg, settings.db, kDefaultDb); !e.empty())
                return usageError(e);
            break;
        case DryRun:
            settings.dryRun = true;
            break;
        case Timeout:
            if (const std::string e = readTimeout(arg, settings.stallTimeoutMs); !e.empty())
                return usageError(e);
            break;
        case Archive:
            archivePath = arg.value;
            break;
        }
    }
    // Comes after the loop, so help or a wrong value among the arguments already read takes
    // precedence over what stopped the parsing.
    if (parsed.failure.failed())
        return usageError(parsed.failure.message());
    if (const std::string e = lackOrClash("submit", settings.noradId, since, until); !e.empty())
        return usageError(e);
    // A time that was not given leaves the default SubmitSettings came with.
    settings.sinceMs = since.value_or(settings.sinceMs);
    settings.untilMs = until.value_or(settings.untilMs);

    satnogs::StationConfig config;
    std::string configPath;
    if (!readConfigSaying(config, configPath))
        return cli::kFailed;
    // The path is empty when there is no folder to look in; the messages below then fall back on
    // the bare file name.
    const std::string where = configPath.empty() ? "satnogs.ini" : configPath;
    settings.callsign = callsign.empty() ? config.callsign : callsign;
    // Each coordinate falls back on its own, so --lat may be combined with a longitude from the
    // file.
    lat = lat ? lat : config.latitude;
    lon = lon ? lon : config.longitude;
    if (settings.callsign.empty())
        return usageError("submit needs your callsign: give --callsign or set callsign in " +
                          where);
    // A callsign from the option has passed this test already, so a failure here can only come
    // from the file, which is why the message names it.
    if (!goodCallsign(settings.callsign))
        return usageError("the callsign in " + where + " needs 1 to 45 characters, no blanks");
    if (!lat || !lon)
        return usageError("submit needs your station's position: give --lat and --lon or set "
                          "latitude and longitude in " +
                          where);
    // Only both at zero are refused: a station on the equator, such as 0,-78.5, passes. The test
    // follows the one for missing values, since reading an empty optional would be undefined.
    if (*lat == 0 && *lon == 0)
        return usageError("the position 0,0 is no station's: give your station's latitude and "
                          "longitude");
    settings.latitude = *lat;
    settings.longitude = *lon;

    // Made once the settings are complete and before the run, as Qt's event loop depends on it.
    QCoreApplication app(argc, argv);
    const auto store = openArchiveSaying(archivePath);
    if (!store)
        return cli::kFailed;
    cli::StandardOutput out;
    satnogs::SubmitEvents events;
    events.notice = [](const std::string& text) { cli::say(kProgram, text); };
    // Each line is flushed as it comes, so a reader at the other end of a pipe can follow the run
    // and lines already printed survive a later failure. The lambda holds `out` by reference, so
    // `out` has to outlive the call to submitFrames().
    events.line = [&](const std::string& text) {
        out.buffer() += text + '\n';
        out.flush();
    };
    const satnogs::SubmitReport report = satnogs::submitFrames(settings, *store, events);
    // Lines still in the buffer go out before the failure is said. The status passes through `out`
    // here too, as it does at the end.
    if (report.failure.failed()) {
        out.flush();
        return out.status(cli::fail(kProgram, report.failure.message()));
    }
    // Put together once because both summaries end with it; it accounts for archive lines that
    // were passed over rather than sent.
    const std::string passed =
        std::to_string(report.skips.timeUnknown) + " heard at an estimated time only and " +
        std::to_string(report.skips.inObservation) + " heard in SatNOGS observations not sent";
    // A dry run reports only what is due, as counts of frames sent or refused would mean nothing
    // for it.
    if (settings.dryRun)
        out.buffer() += std::to_string(report.due) +
                        " frames would be sent (a dry run: " + "nothing sent or remembered); " +
                        passed + "\n";
    else
        out.buffer() += std::to_string(report.due) + " frames due: " + std::to_string(report.sent) +
                        " sent, " + std::to_string(report.refused) + " refused, " +
                        std::to_string(report.left) + " left for the next run; " + passed + "\n";
    out.flush();
    // Frames left over outrank refused ones: with 2 left and 1 refused the status is
    // kLeftForNextRun, which tells a calling script that another run is worthwhile. kSomeRefused
    // is given only when nothing is left.
    return out.status(report.left > 0      ? cli::kLeftForNextRun
                      : report.refused > 0 ? cli::kSomeRefused
                                           : 0);
}

} // namespace kestavo
