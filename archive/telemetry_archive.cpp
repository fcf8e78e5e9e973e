// Opening the telemetry archive (creating and bringing it up to date) and storing lines
// in it, each frame once.
#include "archive/telemetry_archive.h"

#include "archive/archive_path.h"
#include "archive/archive_schema.h"
#include "archive/archive_state.h"
#include "archive/line_encoding.h"

#include <filesystem>
#include <unistd.h>

namespace kestavo::archive {

namespace {

constexpr std::string_view kCannotOpen = "cannot open the archive";
constexpr std::string_view kCannotStore = "cannot store lines in the archive";

int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Reads PRAGMA user_version; returns SQLite's result code.
int readVersion(sqlite3* db, int& version) {
    Statement st;
    if (const int rc = st.prepare(db, "PRAGMA user_version"); rc != SQLITE_OK)
        return rc;
    const int rc = st.step();
    if (rc != SQLITE_ROW)
        return rc;
    version = static_cast<int>(st.integer(0));
    return SQLITE_OK;
}

// True when the folder a file lies in exists but may not be written.
bool folderReadOnly(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) != 0;
}

ArchiveError readOnlyError(const std::string& path) {
    return archiveError(ArchiveFault::ReadOnly,
                        std::string(kCannotOpen) + ' ' + path +
                            ": the archive may not be written (a read-only file or folder)");
}

// Sets the journal to write-ahead logging, so that readers never block the writer and two
// writers take turns; fails on a file or folder that may not be written.
ArchiveError useWriteAheadLog(TelemetryArchive::State& s) {
    Statement st;
    int rc = st.prepare(s.db(), "PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK)
        rc = st.step();
    if (rc != SQLITE_ROW)
        return folderReadOnly(s.path) ? readOnlyError(s.path) : s.fail(rc, kCannotOpen);
    if (st.text(0) != "wal")
        return readOnlyError(s.path);
    return {};
}

// Brings the file to the current schema in one transaction (another program may be doing
// the same: the version is read again once the write lock is held).
ArchiveError migrate(TelemetryArchive::State& s) {
    if (const int rc = exec(s.db(), "BEGIN IMMEDIATE"); rc != SQLITE_OK)
        return s.fail(rc, kCannotOpen);
    int version = 0;
    int rc = readVersion(s.db(), version);
    if (rc == SQLITE_OK && version < currentSchemaVersion())
        rc = runSchemaSteps(s.db(), version, currentSchemaVersion());
    if (rc == SQLITE_OK)
        rc = exec(s.db(), "COMMIT");
    if (rc != SQLITE_OK) {
        ArchiveError error = s.fail(rc, kCannotOpen);
        exec(s.db(), "ROLLBACK");
        return error;
    }
    return {};
}

ArchiveError prepareWriting(TelemetryArchive::State& s) {
    const std::pair<Statement*, std::string_view> statements[] = {
        {&s.findNear, "SELECT time_ms, seq, text, vals FROM frames"
                      " WHERE kind = ?1 AND time_ms BETWEEN ?2 AND ?3"},
        {&s.insertFrame, "INSERT INTO frames (kind, time_ms, seq, approximate, text,"
                         " confidence, vals) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&s.insertReception, "INSERT OR IGNORE INTO receptions (kind, frame_ms, seq, source_id,"
                             " time_ms, offset_ms, approximate) VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                             " ?7)"},
        {&s.findSource, "SELECT id FROM sources WHERE kind = ?1 AND name = ?2"},
        {&s.insertSource, "INSERT INTO sources (kind, name) VALUES (?1, ?2)"},
        {&s.upsertStation, "INSERT INTO stations (id, name, lat, lng, alt)"
                           " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO UPDATE SET"
                           " name = excluded.name, lat = excluded.lat, lng = excluded.lng,"
                           " alt = excluded.alt"},
        {&s.upsertObservation,
         "INSERT INTO observations (id, start_ms, end_ms, station_id, audio_name, heard_ms,"
         " state, source_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO UPDATE"
         " SET start_ms = excluded.start_ms, end_ms = excluded.end_ms,"
         " station_id = excluded.station_id, audio_name = excluded.audio_name,"
         " heard_ms = excluded.heard_ms, state = excluded.state,"
         " source_id = excluded.source_id"},
    };
    for (const auto& [statement, sql] : statements)
        if (const int rc = statement->prepare(s.db(), sql); rc != SQLITE_OK)
            return s.fail(rc, kCannotOpen);
    return {};
}

} // namespace

int sourceId(TelemetryArchive::State& s, SourceKind kind, const std::string& name,
             std::int64_t& id) {
    const auto key = std::make_pair(static_cast<int>(kind), name);
    if (const auto it = s.sourceIds.find(key); it != s.sourceIds.end()) {
        id = it->second;
        return SQLITE_OK;
    }
    s.findSource.reset();
    s.findSource.bind(1, static_cast<std::int64_t>(kind));
    s.findSource.bind(2, name);
    int rc = s.findSource.step();
    if (rc == SQLITE_ROW) {
        id = s.findSource.integer(0);
    } else if (rc == SQLITE_DONE) {
        s.insertSource.reset();
        s.insertSource.bind(1, static_cast<std::int64_t>(kind));
        s.insertSource.bind(2, name);
        if (rc = s.insertSource.step(); rc != SQLITE_DONE)
            return rc;
        id = sqlite3_last_insert_rowid(s.db());
    } else {
        return rc;
    }
    s.sourceIds.emplace(key, id);
    return SQLITE_OK;
}

int addLine(TelemetryArchive::State& s, const LineInput& line, AddOutcome& outcome) {
    const std::optional<EncodedLine> encoded = encodeLine(line);
    if (!encoded) {
        outcome = AddOutcome::NotALine;
        return SQLITE_OK;
    }
    const auto kind = static_cast<std::int64_t>(encoded->kind);

    // The same line within the window: the stored one closest in time.
    std::optional<FrameKey> match;
    std::int64_t matchDistance = 0;
    int nextSeq = 0;
    s.findNear.reset();
    s.findNear.bind(1, kind);
    s.findNear.bind(2, line.timeMs - kSameFrameWindowMs);
    s.findNear.bind(3, line.timeMs + kSameFrameWindowMs);
    int rc;
    while ((rc = s.findNear.step()) == SQLITE_ROW) {
        const std::int64_t t = s.findNear.integer(0);
        const int seq = static_cast<int>(s.findNear.integer(1));
        if (t == line.timeMs)
            nextSeq = std::max(nextSeq, seq + 1);
        const std::string_view storedText = s.findNear.text(2);
        const bool same =
            !encoded->sameLineKey.isEmpty() && !storedText.empty()
                ? sameLineKeyOf(storedText) == encoded->sameLineKey
                : !encoded->values.empty() &&
                      std::string_view(static_cast<const char*>(s.findNear.blob(3)),
                                       static_cast<std::size_t>(s.findNear.bytes(3))) ==
                          encoded->values;
        const std::int64_t distance = t > line.timeMs ? t - line.timeMs : line.timeMs - t;
        if (same && (!match || distance < matchDistance)) {
            match = FrameKey{encoded->kind, t, seq};
            matchDistance = distance;
        }
    }
    if (rc != SQLITE_DONE)
        return rc;

    if (!match) {
        match = FrameKey{encoded->kind, line.timeMs, nextSeq};
        s.insertFrame.reset();
        s.insertFrame.bind(1, kind);
        s.insertFrame.bind(2, line.timeMs);
        s.insertFrame.bind(3, nextSeq);
        s.insertFrame.bind(4, line.approximate ? 1 : 0);
        s.insertFrame.bind(5, line.text);
        s.insertFrame.bindBlob(6, encoded->confidence);
        s.insertFrame.bindBlob(7, encoded->values);
        if (rc = s.insertFrame.step(); rc != SQLITE_DONE)
            return rc;
        outcome = AddOutcome::NewFrame;
    } else {
        outcome = AddOutcome::NewReception;
    }

    std::int64_t source = 0;
    if (rc = sourceId(s, line.source, line.sourceName, source); rc != SQLITE_OK)
        return rc;
    s.insertReception.reset();
    s.insertReception.bind(1, kind);
    s.insertReception.bind(2, match->timeMs);
    s.insertReception.bind(3, match->seq);
    s.insertReception.bind(4, source);
    s.insertReception.bind(5, line.timeMs);
    if (line.offsetMs)
        s.insertReception.bind(6, *line.offsetMs);
    s.insertReception.bind(7, line.approximate ? 1 : 0);
    if (rc = s.insertReception.step(); rc != SQLITE_DONE)
        return rc;
    if (outcome == AddOutcome::NewReception && sqlite3_changes(s.db()) == 0)
        outcome = AddOutcome::AlreadyKnown;
    return SQLITE_OK;
}

ArchiveError writeInTransaction(TelemetryArchive::State& s, const std::function<int()>& body) {
    if (s.readOnly)
        return archiveError(ArchiveFault::ReadOnly, std::string(kCannotStore) + ' ' + s.path +
                                                        ": it was opened only to be read");
    if (const int rc = exec(s.db(), "BEGIN IMMEDIATE"); rc != SQLITE_OK)
        return s.fail(rc, kCannotStore);
    int rc = body();
    if (rc == SQLITE_OK)
        rc = exec(s.db(), "COMMIT");
    if (rc != SQLITE_OK) {
        ArchiveError error = s.fail(rc, kCannotStore);
        // Statements are reset first, so the rollback is not refused for one still running.
        s.findNear.reset();
        s.findSource.reset();
        exec(s.db(), "ROLLBACK");
        s.sourceIds.clear();
        return error;
    }
    return {};
}

ArchiveError storeLines(TelemetryArchive::State& s, std::span<const LineInput> lines,
                        std::vector<AddOutcome>* outcomes, const LineSource* from,
                        const std::function<int()>& first) {
    if (outcomes)
        outcomes->clear();
    ArchiveError error = writeInTransaction(s, [&] {
        if (first)
            if (const int rc = first(); rc != SQLITE_OK)
                return rc;
        for (const LineInput& given : lines) {
            const LineInput* line = &given;
            LineInput moved;
            if (from) {
                moved = given;
                moved.source = from->kind;
                moved.sourceName = from->name;
                line = &moved;
            }
            AddOutcome outcome = AddOutcome::NotALine;
            if (const int rc = addLine(s, *line, outcome); rc != SQLITE_OK)
                return rc;
            if (outcomes)
                outcomes->push_back(outcome);
        }
        return SQLITE_OK;
    });
    if (error.failed() && outcomes)
        outcomes->clear();
    return error;
}

TelemetryArchive::TelemetryArchive(std::unique_ptr<State> state) : s_(std::move(state)) {}
TelemetryArchive::~TelemetryArchive() = default;

const std::string& TelemetryArchive::path() const {
    return s_->path;
}

std::unique_ptr<TelemetryArchive>
TelemetryArchive::open(const std::string& path, ArchiveError& error, const OpenOptions& options) {
    error = {};
    auto s = std::make_unique<State>();
    s->path = path;
    s->readOnly = options.readOnly;
    std::error_code ec;
    if (path.empty()) {
        error = archiveError(ArchiveFault::Unreadable, "no archive file is named");
        return nullptr;
    }
    if (options.readOnly && !std::filesystem::exists(path, ec)) {
        error = archiveError(ArchiveFault::Unreadable,
                             std::string(kCannotOpen) + ' ' + path + ": there is no such file");
        return nullptr;
    }
    if (!options.readOnly) {
        if (const Failure folder = createParentFolder(path); folder.failed()) {
            error = archiveError(ArchiveFault::Unreadable,
                                 std::string(kCannotOpen) + ' ' + path + ": " + folder.message());
            return nullptr;
        }
    }
    const int flags =
        (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (const int rc = sqlite3_open_v2(path.c_str(), &s->connection.db, flags, nullptr);
        rc != SQLITE_OK) {
        error = !options.readOnly && folderReadOnly(path) && !std::filesystem::exists(path, ec)
                    ? readOnlyError(path)
                    : s->fail(rc, kCannotOpen);
        return nullptr;
    }
    sqlite3_busy_timeout(s->db(), options.busyTimeoutMs);
    if (!options.readOnly && sqlite3_db_readonly(s->db(), "main") == 1) {
        error = readOnlyError(path);
        return nullptr;
    }
    int version = 0;
    if (const int rc = readVersion(s->db(), version); rc != SQLITE_OK) {
        error = s->fail(rc, kCannotOpen);
        return nullptr;
    }
    if (version > currentSchemaVersion()) {
        error = archiveError(ArchiveFault::NewerVersion,
                             std::string(kCannotOpen) + ' ' + path +
                                 ": it was written by a newer version of kestavo_cw (schema " +
                                 std::to_string(version) + "; this version reads up to " +
                                 std::to_string(currentSchemaVersion()) + ")");
        return nullptr;
    }
    if (options.readOnly) {
        if (version < currentSchemaVersion()) {
            error = archiveError(ArchiveFault::BadInput,
                                 std::string(kCannotOpen) + ' ' + path +
                                     (version == 0 ? ": it holds no telemetry archive"
                                                   : ": it is of an older version; open it "
                                                     "once to store a line to bring it up "
                                                     "to date"));
            return nullptr;
        }
        return std::unique_ptr<TelemetryArchive>(new TelemetryArchive(std::move(s)));
    }
    if (version == 0)
        exec(s->db(), ("PRAGMA page_size = " + std::to_string(kArchivePageBytes)).c_str());
    if (error = useWriteAheadLog(*s); error.failed())
        return nullptr;
    // In write-ahead mode NORMAL loses no committed line when the program is killed; only
    // the last moments before a power cut, for a commit without waiting on the disk.
    exec(s->db(), "PRAGMA synchronous = NORMAL");
    if (options.maxPages > 0)
        exec(s->db(), ("PRAGMA max_page_count = " + std::to_string(options.maxPages)).c_str());
    if (version < currentSchemaVersion())
        if (error = migrate(*s); error.failed())
            return nullptr;
    if (error = prepareWriting(*s); error.failed())
        return nullptr;
    return std::unique_ptr<TelemetryArchive>(new TelemetryArchive(std::move(s)));
}

ArchiveError TelemetryArchive::add(std::span<const LineInput> lines,
                                   std::vector<AddOutcome>* outcomes) {
    return storeLines(*s_, lines, outcomes, nullptr, {});
}

ArchiveError TelemetryArchive::add(const LineInput& line, AddOutcome* outcome) {
    std::vector<AddOutcome> outcomes;
    ArchiveError error = add(std::span<const LineInput>(&line, 1), &outcomes);
    if (outcome && !outcomes.empty())
        *outcome = outcomes.front();
    return error;
}

} // namespace kestavo::archive
