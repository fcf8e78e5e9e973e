// kestavo_satnogs import: one satellite's frames read from SatNOGS DB, the beacon lines among
// them filed in the archive with their observers as their source.
#include "satnogs/telemetry_import.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/option_values.h"
#include "tools/cli/standard_output.h"
#include "tools/satnogs_commands.h"

#include <QCoreApplication>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestavo {

namespace {

namespace cli = kestavo::cli;

constexpr std::string_view kUsage =
    "usage: kestavo_satnogs import --norad N [--since UTC] [--until UTC] [--db URL]\n"
    "                              [--interval SECONDS] [--timeout SECONDS]\n"
    "                              [--archive PATH]\n"
    "\n"
    "Reads the satellite's frames from SatNOGS DB, newest first, and files each beacon\n"
    "line among them in the archive with its time and its observer as its source;\n"
    "frames holding no beacon line are counted and skipped. A frame filed before adds\n"
    "nothing, so a second import adds nothing. A summary on standard output.\n"
    "\n"
    "  --norad N        the satellite's NORAD catalogue number\n"
    "  --since UTC      only frames sent at or after this time\n"
    "  --until UTC      only frames sent before this time\n"
    "  --db URL         SatNOGS DB's address (default: https://db.satnogs.org)\n"
    "  --interval SECONDS\n"
    "                   the least time between two requests, 0 to 3600 (default: 10,\n"
    "                   keeping within the database's six requests a minute)\n"
    "  --timeout SECONDS\n"
    "                   give a request up after this long without an answer, 1 to 3600\n"
    "                   (default: 60); it is tried three times in all\n"
    "  --archive PATH   the archive file (default:\n"
    "                   $XDG_DATA_HOME/kestavo_cw/telemetry.sqlite)\n"
    "  --help           show this help\n"
    "\n"
    "SatNOGS DB reads its telemetry only with an API key: the environment variable\n"
    "SATNOGS_DB_TOKEN, or a line 'token = ...' in $XDG_CONFIG_HOME/kestavo_cw/satnogs.ini\n"
    "(~/.config/kestavo_cw/satnogs.ini), which only you may read (chmod 600). The key is\n"
    "sent to the database's own host only and never shown.\n"
    "\n"
    "Exit status: 0 when the list was read to its end, 1 when it could not be read (a\n"
    "missing or wrong key, no answer) or the archive or satnogs.ini could not be read or\n"
    "written, 2 for a wrong option, 3 when the output could not be written, 4 when the\n"
    "list was not read to its end (its next page lay on another host).\n";

/// The longest --interval (seconds): an hour.
constexpr double kLongestInterval = 3600;

enum OptionId { Help, Norad, Since, Until, Db, Interval, Timeout, Archive };

constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Norad, "--norad", cli::Takes::Value},
    {Since, "--since", cli::Takes::Value},
    {Until, "--until", cli::Takes::Value},
    {Db, "--db", cli::Takes::Value},
    {Interval, "--interval", cli::Takes::Value},
    {Timeout, "--timeout", cli::Takes::Value},
    {Archive, "--archive", cli::Takes::Value},
};

int usageError(std::string_view message) {
    return cli::usageError("kestavo_satnogs import", kUsage, message);
}

} // namespace

int importCommand(int argc, char** argv) {
    satnogs::ImportSettings settings;
    settings.db = QUrl(kDefaultDb);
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
        case Since:
        case Until:
            if (const std::string e =
                    readTime(arg, arg.id == Since ? settings.sinceMs : settings.untilMs);
                !e.empty())
                return usageError(e);
            break;
        case Db:
            if (const std::string e = readRoot(arg, settings.db, kDefaultDb); !e.empty())
                return usageError(e);
            break;
        case Interval:
            if (const auto s = cli::numberIn(arg.value, 0, kLongestInterval))
                settings.spacingMs = static_cast<int>(*s * 1000);
            else
                return usageError(cli::needs(arg, cli::numberFromTo(0, kLongestInterval)));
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
    if (parsed.failure.failed())
        return usageError(parsed.failure.message());
    if (const std::string e =
            lackOrClash("import", settings.noradId, settings.sinceMs, settings.untilMs);
        !e.empty())
        return usageError(e);

    satnogs::StationConfig config;
    std::string configPath;
    if (!readConfigSaying(config, configPath))
        return cli::kFailed;
    const char* key = std::getenv("SATNOGS_DB_TOKEN");
    settings.key = key && *key ? QByteArray(key).trimmed() : config.token;

    QCoreApplication app(argc, argv);
    const auto store = openArchiveSaying(archivePath);
    if (!store)
        return cli::kFailed;
    cli::StandardOutput out;
    satnogs::ImportEvents events;
    events.notice = [](const std::string& text) { cli::say(kProgram, text); };
    events.problem = events.notice;
    const satnogs::ImportReport report = satnogs::importTelemetry(settings, *store, events);
    if (report.failure.failed())
        return cli::fail(kProgram, report.failure.message());
    out.buffer() += std::to_string(report.frames) + " frames read in " +
                    std::to_string(report.pages) + " pages: " + std::to_string(report.lines) +
                    " beacon lines (" + std::to_string(report.newFrames) + " new frames, " +
                    std::to_string(report.newReceptions) + " heard again), " +
                    std::to_string(report.skipped) + " frames without a beacon line skipped\n";
    out.flush();
    return out.status(report.listIncomplete ? cli::kLeftForNextRun : 0);
}

} // namespace kestavo
