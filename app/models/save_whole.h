// Writing a file whole or not at all, for the exports.
#pragma once

#include <QString>
#include <string>

namespace kestavo {

/// Writes `bytes` to `path` through a temporary file that replaces it only once complete;
/// returns the reason when it could not be written, empty on success.
QString saveWhole(const QString& path, const std::string& bytes);

} // namespace kestavo
