// The archive's schema steps. A step is never changed once released: a change to the tables
// is a new step at the end that carries the old rows over.
//
// Frames are clustered by (kind, time): one channel over a span of time is one contiguous
// range of the table, and the check for a frame heard again reads the few rows of its kind
// within the same-frame window.
#include "archive/archive_schema.h"

#include <sqlite3.h>

#include <array>
#include <string>

namespace kestavo::archive {

namespace {

// Version 1: frames, and their receptions naming the source in each row.
constexpr std::string_view kStep1 = R"sql(
CREATE TABLE frames (
    kind INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    approximate INTEGER NOT NULL,
    text TEXT NOT NULL,
    confidence BLOB,
    vals BLOB,
    PRIMARY KEY (kind, time_ms, seq)
) WITHOUT ROWID;
CREATE TABLE receptions (
    kind INTEGER NOT NULL,
    frame_ms INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    source_kind INTEGER NOT NULL,
    source_name TEXT NOT NULL,
    time_ms INTEGER NOT NULL,
    offset_ms INTEGER,
    approximate INTEGER NOT NULL,
    PRIMARY KEY (kind, frame_ms, seq, source_kind, source_name, time_ms)
) WITHOUT ROWID;
)sql";

// Version 2: the sources in a table of their own, so that a reception row holds a small
// number instead of a file name (a year of receptions repeats a few hundred names).
constexpr std::string_view kStep2 = R"sql(
CREATE TABLE sources (
    id INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL,
    UNIQUE (kind, name)
);
INSERT INTO sources (kind, name)
    SELECT DISTINCT source_kind, source_name FROM receptions ORDER BY 1, 2;
CREATE TABLE receptions_v2 (
    kind INTEGER NOT NULL,
    frame_ms INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    source_id INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    offset_ms INTEGER,
    approximate INTEGER NOT NULL,
    PRIMARY KEY (kind, frame_ms, seq, source_id, time_ms)
) WITHOUT ROWID;
INSERT INTO receptions_v2
    SELECT r.kind, r.frame_ms, r.seq, s.id, r.time_ms, r.offset_ms, r.approximate
    FROM receptions r JOIN sources s ON s.kind = r.source_kind AND s.name = r.source_name;
DROP TABLE receptions;
ALTER TABLE receptions_v2 RENAME TO receptions;
)sql";

// Version 3: SatNOGS observations heard, and the stations that recorded them. An
// observation's lines are receptions of its own source, so that each line heard in it leads
// back to it; an observation whose audio was not yet published is kept as such, to be tried
// again. Station rows hold the station as the Network last described it.
constexpr std::string_view kStep3 = R"sql(
CREATE TABLE stations (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    lat REAL,
    lng REAL,
    alt REAL
);
CREATE TABLE observations (
    id INTEGER PRIMARY KEY,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER NOT NULL,
    station_id INTEGER,
    audio_name TEXT NOT NULL,
    heard_ms INTEGER,
    state INTEGER NOT NULL,
    source_id INTEGER UNIQUE
);
)sql";

// Version 4: the frames submitted to SatNOGS DB, one row per frame and database, so that each
// is sent once: the database's root address, when it was sent, the time, callsign and hex it
// was sent with, and the answer (201 taken, 400 refused with the server's reason). A frame
// the server could not take for a while (5xx, no answer) has no row and is sent again.
constexpr std::string_view kStep4 = R"sql(
CREATE TABLE submissions (
    kind INTEGER NOT NULL,
    frame_ms INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    db TEXT NOT NULL,
    sent_ms INTEGER NOT NULL,
    timestamp_ms INTEGER NOT NULL,
    source TEXT NOT NULL,
    frame TEXT NOT NULL,
    status INTEGER NOT NULL,
    detail TEXT NOT NULL,
    PRIMARY KEY (kind, frame_ms, seq, db)
) WITHOUT ROWID;
)sql";

// Version 5: how far back each SatNOGS observation list is settled, so that a fetch need not
// read it all again: one row per list (its address without its time bounds: the Network, the
// satellite and the filters), every observation of it starting at or after from_ms (NULL: the
// list's beginning) and before to_ms heard; set_ms is when that was found.
constexpr std::string_view kStep5 = R"sql(
CREATE TABLE settled_lists (
    list TEXT PRIMARY KEY,
    from_ms INTEGER,
    to_ms INTEGER NOT NULL,
    set_ms INTEGER NOT NULL
);
)sql";

constexpr std::array<std::string_view, 5> kSteps{kStep1, kStep2, kStep3, kStep4, kStep5};

} // namespace

int currentSchemaVersion() {
    return static_cast<int>(kSteps.size());
}

int runSchemaSteps(sqlite3* db, int fromVersion, int toVersion) {
    for (int v = fromVersion; v < toVersion; ++v) {
        const std::string sql(kSteps[static_cast<std::size_t>(v)]);
        if (const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    }
    const std::string pragma = "PRAGMA user_version = " + std::to_string(toVersion);
    return sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
}

} // namespace kestavo::archive
