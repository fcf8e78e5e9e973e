// Writing a file whole or not at all, for the exports.
#pragma once

#include "base/failure.h"

#include <QString>
#include <string>

namespace kestavo {

/// Writes `bytes` to `path` through a temporary file that replaces it only once complete;
/// a failure ("cannot write PATH") when it could not be written.
Failure saveWhole(const QString& path, const std::string& bytes);

} // namespace kestavo
