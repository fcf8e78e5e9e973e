// Inside the telemetry archive: the connection and the statements prepared for writing,
// shared by the files that open, write and read it. Not for use outside archive/.
#pragma once

#include "archive/sqlite_statement.h"
#include "archive/telemetry_archive.h"

#include <map>
#include <string>
#include <utility>

namespace kestavo::archive {

struct TelemetryArchive::State {
    std::string path;
    Connection connection;
    bool readOnly = false;
    // Writing.
    Statement findNear;
    Statement insertFrame;
    Statement insertReception;
    Statement findSource;
    Statement insertSource;
    /// Source ids known to this connection; forgotten when a transaction rolls back.
    std::map<std::pair<int, std::string>, std::int64_t> sourceIds;

    sqlite3* db() const { return connection.db; }
    /// An error for a failed call, naming the file.
    ArchiveError fail(int code, std::string_view doing) const {
        return sqliteError(connection.db, code, path, doing);
    }
};

} // namespace kestavo::archive
