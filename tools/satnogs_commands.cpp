// What kestavo_satnogs's commands share.
#include "tools/satnogs_commands.h"

#include "archive/archive_path.h"

#include <cstdio>

namespace kestavo {

std::optional<QUrl> serviceRoot(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::unique_ptr<archive::TelemetryArchive> openArchiveSaying(std::string path) {
    if (path.empty())
        path = archive::defaultArchivePath();
    archive::ArchiveError error;
    auto store = archive::TelemetryArchive::open(path, error);
    if (!store)
        std::fprintf(stderr, "kestavo_satnogs: %s\n", error.message.c_str());
    return store;
}

bool readConfigSaying(satnogs::StationConfig& out, std::string& path) {
    path = satnogs::defaultConfigPath();
    if (path.empty())
        return true; // no folder to look in: no settings
    std::string error;
    if (satnogs::readStationConfig(path, out, error))
        return true;
    std::fprintf(stderr, "kestavo_satnogs: %s\n", error.c_str());
    return false;
}

} // namespace kestavo
