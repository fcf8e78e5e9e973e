// Inside the telemetry archive: the connection and the statements prepared for writing,
// shared by the files that open, write and read it. Not for use outside archive/.
#pragma once

#include "archive/sqlite_statement.h"
#include "archive/telemetry_archive.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
    Statement upsertStation;
    Statement upsertObservation;
    /// Source ids known to this connection; forgotten when a transaction rolls back.
    std::map<std::pair<int, std::string>, std::int64_t> sourceIds;

    sqlite3* db() const { return connection.db; }
    /// An error for a failed call, naming the file.
    ArchiveError fail(int code, std::string_view doing) const {
        return sqliteError(connection.db, code, path, doing);
    }
};

/// Stores one line inside the caller's transaction; returns SQLite's result code.
int addLine(TelemetryArchive::State& s, const LineInput& line, AddOutcome& outcome);

/// The id of a source, added to the sources table when new, inside the caller's transaction;
/// returns SQLite's result code.
int sourceId(TelemetryArchive::State& s, SourceKind kind, const std::string& name,
             std::int64_t& id);

/// Runs `body` (which returns SQLite's result code) in a write transaction: all of it is
/// stored, or on failure none of it.
ArchiveError writeInTransaction(TelemetryArchive::State& s, const std::function<int()>& body);

/// A source that lines are stored from whatever their own source fields say.
struct LineSource {
    SourceKind kind;
    std::string name;
};

/// Stores lines in one write transaction as TelemetryArchive::add() does, from `from` when
/// given, after `first` (when given: more rows of the same transaction; it returns SQLite's
/// result code). On failure nothing is stored and `outcomes` is emptied.
ArchiveError storeLines(TelemetryArchive::State& s, std::span<const LineInput> lines,
                        std::vector<AddOutcome>* outcomes, const LineSource* from,
                        const std::function<int()>& first);

} // namespace kestavo::archive
