// Turning SQLite result codes into archive errors whose messages name the file.
#include "archive/archive_error.h"

#include <sqlite3.h>

namespace kestavo::archive {

ArchiveFault faultOfSqliteCode(int code) {
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ArchiveFault::None;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ArchiveFault::NotADatabase;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR:
        return ArchiveFault::Unreadable;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ArchiveFault::Locked;
    case SQLITE_READONLY:
        return ArchiveFault::ReadOnly;
    case SQLITE_FULL:
        return ArchiveFault::DiskFull;
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
    case SQLITE_CONSTRAINT:
        return ArchiveFault::BadInput;
    default:
        return ArchiveFault::Other;
    }
}

namespace {

const char* reasonOf(ArchiveFault fault) {
    switch (fault) {
    case ArchiveFault::NotADatabase:
        return "the file is damaged or is not a telemetry archive";
    case ArchiveFault::Unreadable:
        return "the file cannot be opened or read";
    case ArchiveFault::Locked:
        return "another program keeps the archive locked";
    case ArchiveFault::ReadOnly:
        return "the archive may not be written (a read-only file or folder)";
    case ArchiveFault::NewerVersion:
        return "the archive was written by a newer version of kestavo_cw";
    case ArchiveFault::DiskFull:
        return "the disk is full";
    case ArchiveFault::BadInput:
        return "the request cannot be carried out";
    case ArchiveFault::None:
    case ArchiveFault::Other:
        break;
    }
    return "the archive failed";
}

} // namespace

ArchiveError sqliteError(sqlite3* db, int code, const std::string& path, std::string_view doing) {
    const ArchiveFault fault = faultOfSqliteCode(code);
    std::string message(doing);
    message += ' ';
    message += path;
    message += ": ";
    message += reasonOf(fault == ArchiveFault::None ? ArchiveFault::Other : fault);
    const char* detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (detail && *detail) {
        message += " (";
        message += detail;
        message += ')';
    }
    return {fault == ArchiveFault::None ? ArchiveFault::Other : fault, std::move(message)};
}

ArchiveError archiveError(ArchiveFault fault, std::string message) {
    return {fault, std::move(message)};
}

} // namespace kestavo::archive
