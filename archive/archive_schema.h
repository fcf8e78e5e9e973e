// The archive's tables, as a row of schema steps: a file at version n is brought to the
// current version by running steps n+1 onwards; PRAGMA user_version holds n.
#pragma once

#include <string_view>

struct sqlite3;

namespace kestavo::archive {

/// The version a file has when every step has run.
int currentSchemaVersion();

/// Runs the steps from `fromVersion` up to `toVersion` and sets user_version, inside the
/// caller's transaction. Returns SQLite's result code (SQLITE_OK on success).
int runSchemaSteps(sqlite3* db, int fromVersion, int toVersion);

} // namespace kestavo::archive
