// The archive's tables, as a row of schema steps: a file at version n is brought to the
// current version by running steps n+1 onwards; PRAGMA user_version holds n.
#pragma once

#include <span>
#include <string_view>

struct sqlite3;

namespace kestavo::archive {

/// The SQL of each schema step, in order; step i brings the file to version i + 1.
std::span<const std::string_view> schemaSteps();

/// The version a file has when every step has run.
int currentSchemaVersion();

/// Runs the steps from `fromVersion` up to `toVersion` and sets user_version, inside the
/// caller's transaction. Returns SQLite's result code (SQLITE_OK on success).
int runSchemaSteps(sqlite3* db, int fromVersion, int toVersion);

} // namespace kestavo::archive
