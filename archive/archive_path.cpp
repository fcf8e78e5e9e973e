// The default archive path from the XDG base directories, and the folder made for it.
#include "archive/archive_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestavo::archive {

std::string xdgPath(const char* variable, const char* homeBase, const std::string& below) {
    namespace fs = std::filesystem;
    fs::path base;
    // The XDG base directory rules: a relative path in the variable is to be ignored.
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / homeBase;
    else
        return {};
    return (base / below).string();
}

std::string defaultArchivePath() {
    return xdgPath("XDG_DATA_HOME", ".local/share", "kestavo_cw/telemetry.sqlite");
}

Failure createParentFolder(const std::string& filePath) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(filePath).parent_path();
    if (folder.empty())
        return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return {"cannot create the folder", folder.string(), ec.message()};
    return {};
}

} // namespace kestavo::archive
