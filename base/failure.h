// What went wrong in a library's call: what failed, the file or input it failed on, and why;
// for the caller to report whole or in words of its own.
#pragma once

#include <string>

namespace kestavo {

/// A failure, or none (the default).
struct Failure {
    std::string what;    ///< what failed, as the message says it: "cannot read"; empty for none
    std::string subject; ///< the file or input it failed on
    std::string reason;  ///< why: "No such file or directory"

    /// True when this reports a failure.
    bool failed() const { return !what.empty(); }
    /// "WHAT SUBJECT: REASON", as the command lines print it after their own name.
    std::string message() const { return what + ' ' + subject + ": " + reason; }
};

} // namespace kestavo
