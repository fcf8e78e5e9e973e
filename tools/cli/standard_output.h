// Writing the command lines' output: all of it, or a clear failure (a closed pipe, a full
// disk), never a silently short write.
#pragma once

#include <string_view>

namespace kestavo::cli {

/// Writes all of `text` to standard output, retrying interrupted writes; false when it
/// cannot be written.
bool writeStandardOutput(std::string_view text);

} // namespace kestavo::cli
