// Where the telemetry archive lives when no other file is named.
#pragma once

#include "base/failure.h"

#include <string>

namespace kestavo::archive {

/// The default archive: $XDG_DATA_HOME/kestavo_cw/telemetry.sqlite, or
/// ~/.local/share/kestavo_cw/telemetry.sqlite when XDG_DATA_HOME is unset or not absolute.
/// Empty when neither that variable nor HOME gives a folder.
std::string defaultArchivePath();

/// A path under an XDG base directory: $<variable>/<below>, or ~/<homeBase>/<below> when
/// the variable is unset or not absolute. Empty when neither it nor HOME gives a folder.
std::string xdgPath(const char* variable, const char* homeBase, const std::string& below);

/// Creates the folder a file is to be written in, with its parents: none, or a failure
/// ("cannot create the folder", the folder, why).
Failure createParentFolder(const std::string& filePath);

} // namespace kestavo::archive
