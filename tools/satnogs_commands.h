// kestavo_satnogs's commands that talk to SatNOGS DB, and what they share with fetch: the
// service address option, the archive opened and satnogs.ini read, each failure said on
// standard error.
#pragma once

#include "archive/telemetry_archive.h"
#include "satnogs/station_config.h"
#include "tools/cli/cli_options.h"

#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestavo {

/// The program's name, as its messages begin.
inline constexpr std::string_view kProgram = "kestavo_satnogs";

/// SatNOGS DB's public address.
inline constexpr const char* kDefaultDb = "https://db.satnogs.org";

// The options the commands share, each read into place; the message for a wrong value, empty
// when it is good.

/// --norad: a NORAD catalogue number.
std::string readNorad(const cli::Arg& arg, int& norad);

/// --since, --until: a UTC time.
std::string readTime(const cli::Arg& arg, std::optional<std::int64_t>& ms);

/// --network, --db: a service's root; `example` is its public address.
std::string readRoot(const cli::Arg& arg, QUrl& root, const char* example);

/// --timeout: seconds without an answer, 1 to 3600, in milliseconds.
std::string readTimeout(const cli::Arg& arg, int& ms);

/// What a command's options lack or contradict: no --norad, or an --until not after --since;
/// empty when nothing.
std::string lackOrClash(std::string_view command, int norad,
                        const std::optional<std::int64_t>& since,
                        const std::optional<std::int64_t>& until);

/// Opens the archive at `path` (the default one when empty); null, the reason said, when it
/// cannot be opened.
std::unique_ptr<archive::TelemetryArchive> openArchiveSaying(std::string path);

/// Reads satnogs.ini at its default place into `out`; false, the reason said, when it cannot
/// be read or may not be (a key others may read). `path` receives where it was looked for.
bool readConfigSaying(satnogs::StationConfig& out, std::string& path);

/// kestavo_satnogs submit: argv[0] is "submit".
int submitCommand(int argc, char** argv);

/// kestavo_satnogs import: argv[0] is "import".
int importCommand(int argc, char** argv);

} // namespace kestavo
