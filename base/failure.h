// What went wrong in a library's call: what failed, the file or input it failed on, and why;
// for the caller to report whole or in words of its own.
#pragma once

#include <string>

namespace kestavo {

/// A failure, or none (the default).
struct Failure {
    /// What failed, as the message says it: "cannot read". Empty when the subject says it
    /// ("satnogs.ini line 3", the reason "not a setting"), when the reason says it all (a
    /// message another library made whole, such as the archive's), and for none.
    std::string what;
    std::string subject; ///< the file or input it failed on; empty when the reason says it
    std::string reason;  ///< why: "No such file or directory"

    /// True when this reports a failure.
    bool failed() const { return !what.empty() || !reason.empty(); }
    /// "WHAT SUBJECT: REASON", as the command lines print it after their own name; "SUBJECT:
    /// REASON" when there is no what; the reason alone when there is neither.
    std::string message() const {
        if (what.empty() && subject.empty())
            return reason;
        return (what.empty() ? subject : what + ' ' + subject) + ": " + reason;
    }
};

} // namespace kestavo
