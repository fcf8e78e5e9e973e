// Writing the command lines' output: all of it, or a clear failure (a closed pipe, a full
// disk), never a silently short write; a failure becomes the exit status 3, without a message.
#pragma once

#include "tools/cli/exit_status.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestavo::cli {

/// When standard output is closed (`>&-`), puts a descriptor that cannot be written in its
/// place, so that no file, pipe or socket the program opens later takes its number and gets
/// its output: writing standard output then fails, as it should. Call first thing in main.
void holdClosedStandardOutput();

/// Writes all of `text` to standard output, retrying interrupted writes; false when it
/// cannot be written.
bool writeStandardOutput(std::string_view text);

/// Writes `text` (a help or version text) on standard output and gives the exit status: 0,
/// or kOutputFailed when it could not be written.
int printed(std::string_view text);

/// A program's standard output: text gathered in a buffer and written in large pieces. Once
/// a write fails, nothing more is written, and the program's exit status becomes
/// kOutputFailed whatever else happened.
class StandardOutput {
public:
    /// The text not yet written; append to it.
    std::string& buffer() { return buffer_; }
    /// Writes the buffer when it holds `atLeast` bytes or more; false once output has failed.
    bool flushIfLarge(std::size_t atLeast = std::size_t(1) << 20);
    /// Writes the whole buffer; false when this or an earlier write failed.
    bool flush();
    /// Whether a write has failed.
    bool failed() const { return failed_; }
    /// The exit status: kOutputFailed once output has failed, else `status`.
    int status(int status) const { return failed_ ? kOutputFailed : status; }

private:
    std::string buffer_;
    bool failed_ = false;
};

} // namespace kestavo::cli
