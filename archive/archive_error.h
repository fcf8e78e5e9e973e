// What went wrong with the telemetry archive: a kind of fault the caller can act on and a
// message for the operator that names the file. Said as a Failure (base/failure.h: what
// failed, on which file, why) its message is whole; the kind of fault is kept beside it for a
// caller that acts on the kind and not on the words (a locked archive, a full disk).
#pragma once

#include "base/failure.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace kestavo::archive {

/// The kinds of failure an archive operation reports.
enum class ArchiveFault : std::uint8_t {
    None,
    NotADatabase, ///< the file is damaged or is no SQLite database
    Unreadable,   ///< the file or its folder cannot be opened or created
    Locked,       ///< another program held the archive beyond the busy timeout
    ReadOnly,     ///< the file or its folder may not be written
    NewerVersion, ///< written by a later version of the program
    DiskFull,     ///< the disk (or the archive's size limit) is full
    BadInput,     ///< the caller asked for something that cannot be stored or read
    Other,
};

/// A failure, or none. The message is complete, file name included, for a dialog or stderr.
struct ArchiveError {
    ArchiveFault fault = ArchiveFault::None;
    std::string message;

    /// True when this reports a failure.
    bool failed() const { return fault != ArchiveFault::None; }
    /// The same failure as a Failure whose message is this one's, whole.
    Failure failure() const { return failed() ? Failure{{}, {}, message} : Failure{}; }
};

/// The fault an SQLite result code stands for (extended codes included).
ArchiveFault faultOfSqliteCode(int code);

/// An error for a failed SQLite call on `path` while `doing` ("cannot store a line in"):
/// "<doing> <path>: <reason>", the reason in words and SQLite's own text after it.
ArchiveError sqliteError(sqlite3* db, int code, const std::string& path, std::string_view doing);

/// An error of the given kind with a message made of its parts.
ArchiveError archiveError(ArchiveFault fault, std::string message);

} // namespace kestavo::archive
