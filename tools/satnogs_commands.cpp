// What kestavo_satnogs's commands share.
#include "tools/satnogs_commands.h"

#include "archive/archive_path.h"
#include "satnogs/observation_list.h"
#include "satnogs/service_url.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/option_values.h"

namespace kestavo {

namespace {

/// The longest --timeout (seconds): an hour without a byte is a connection gone.
constexpr double kLongestTimeoutSeconds = 3600;

} // namespace

std::string readNorad(const cli::Arg& arg, int& norad) {
    const auto n = cli::wholeNumberIn(arg.value, 1, satnogs::kMaxNorad);
    if (!n)
        return cli::needs(arg, "a NORAD catalogue number");
    norad = *n;
    return {};
}

std::string readTime(const cli::Arg& arg, std::optional<std::int64_t>& ms) {
    const auto t = cli::utcTime(arg.value);
    if (!t)
        return cli::needs(arg, cli::kUtcTimeNeeded);
    ms = t;
    return {};
}

std::string readRoot(const cli::Arg& arg, QUrl& root, const char* example) {
    const auto url =
        satnogs::serviceRoot(QString::fromUtf8(arg.value.data(), qsizetype(arg.value.size())));
    if (!url)
        return cli::needs(arg, "an http or https address such as " + std::string(example));
    root = *url;
    return {};
}

std::string readTimeout(const cli::Arg& arg, int& ms) {
    const auto s = cli::numberIn(arg.value, 1, kLongestTimeoutSeconds);
    if (!s)
        return cli::needs(arg, cli::numberFromTo(1, kLongestTimeoutSeconds));
    ms = static_cast<int>(*s * 1000);
    return {};
}

std::string lackOrClash(std::string_view command, int norad,
                        const std::optional<std::int64_t>& since,
                        const std::optional<std::int64_t>& until) {
    if (norad == 0)
        return std::string(command) + " needs --norad";
    if (since && until && *until <= *since)
        return "--until must come after --since";
    return {};
}

std::unique_ptr<archive::TelemetryArchive> openArchiveSaying(std::string path) {
    if (path.empty())
        path = archive::defaultArchivePath();
    archive::ArchiveError error;
    auto store = archive::TelemetryArchive::open(path, error);
    if (!store)
        cli::say(kProgram, error.message);
    return store;
}

bool readConfigSaying(satnogs::StationConfig& out, std::string& path) {
    path = satnogs::defaultConfigPath();
    if (path.empty())
        return true; // no folder to look in: no settings
    const Failure failure = satnogs::readStationConfig(path, out);
    if (!failure.failed())
        return true;
    cli::say(kProgram, failure.message());
    return false;
}

} // namespace kestavo
