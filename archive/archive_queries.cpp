// Reading the telemetry archive: frames over a span of time, the latest of each kind, one
// channel's values, a frame's receptions.
#include "archive/archive_state.h"
#include "archive/line_encoding.h"
#include "archive/telemetry_archive.h"

#include <array>

namespace kestavo::archive {

namespace {

constexpr std::string_view kCannotRead = "cannot read the archive";

constexpr std::string_view kFrameColumns =
    "SELECT kind, time_ms, seq, approximate, text, confidence, vals FROM frames ";

StoredFrame frameOfRow(const Statement& st) {
    StoredFrame f;
    f.key = {static_cast<FrameKind>(st.integer(0)), st.integer(1), static_cast<int>(st.integer(2))};
    f.approximate = st.integer(3) != 0;
    f.text = std::string(st.text(4));
    f.confidence = decodeConfidence(st.blob(5), st.bytes(5));
    f.values = decodeValues(st.blob(6), st.bytes(6));
    return f;
}

// A read that sees one state of the file from its first row to its last, ended on every
// path out.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) {
        rc_ = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~ReadTransaction() {
        if (rc_ == SQLITE_OK)
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    int status() const { return rc_; }

private:
    sqlite3* db_;
    int rc_;
};

} // namespace

ArchiveError
TelemetryArchive::visitFrames(const FrameQuery& query,
                              const std::function<bool(const StoredFrame&)>& visit) const {
    const State& s = *s_;
    ReadTransaction read(s.db());
    if (read.status() != SQLITE_OK)
        return s.fail(read.status(), kCannotRead);
    // One cursor per kind, each in time order; the earliest row of them goes next.
    struct Cursor {
        Statement st;
        bool hasRow = false;
    };
    std::array<Cursor, kFrameKindCount> cursors;
    const std::string sql = std::string(kFrameColumns) +
                            "WHERE kind = ?1 AND time_ms BETWEEN ?2 AND ?3 ORDER BY time_ms, seq";
    for (int k = 1; k <= kFrameKindCount; ++k) {
        if (query.kind && static_cast<int>(*query.kind) != k)
            continue;
        Cursor& c = cursors[static_cast<std::size_t>(k - 1)];
        int rc = c.st.prepare(s.db(), sql);
        if (rc != SQLITE_OK)
            return s.fail(rc, kCannotRead);
        c.st.bind(1, k);
        c.st.bind(2, query.fromMs);
        c.st.bind(3, query.toMs);
        rc = c.st.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return s.fail(rc, kCannotRead);
        c.hasRow = rc == SQLITE_ROW;
    }
    for (;;) {
        Cursor* next = nullptr;
        for (Cursor& c : cursors)
            if (c.hasRow && (!next || c.st.integer(1) < next->st.integer(1)))
                next = &c;
        if (!next)
            return {};
        if (!visit(frameOfRow(next->st)))
            return {};
        const int rc = next->st.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return s.fail(rc, kCannotRead);
        next->hasRow = rc == SQLITE_ROW;
    }
}

ArchiveError TelemetryArchive::frames(const FrameQuery& query,
                                      std::vector<StoredFrame>& out) const {
    return visitFrames(query, [&](const StoredFrame& f) {
        out.push_back(f);
        return true;
    });
}

ArchiveError TelemetryArchive::latestFrames(std::vector<StoredFrame>& out) const {
    const State& s = *s_;
    ReadTransaction read(s.db());
    if (read.status() != SQLITE_OK)
        return s.fail(read.status(), kCannotRead);
    Statement st;
    int rc = st.prepare(s.db(), std::string(kFrameColumns) +
                                    "WHERE kind = ?1 ORDER BY time_ms DESC, seq DESC LIMIT 1");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    for (int k = 1; k <= kFrameKindCount; ++k) {
        st.reset();
        st.bind(1, k);
        rc = st.step();
        if (rc == SQLITE_ROW)
            out.push_back(frameOfRow(st));
        else if (rc != SQLITE_DONE)
            return s.fail(rc, kCannotRead);
    }
    return {};
}

ArchiveError TelemetryArchive::channelSeries(int channel, std::int64_t fromMs, std::int64_t toMs,
                                             std::vector<ChannelPoint>& out) const {
    const State& s = *s_;
    const auto group = groupOf(channel);
    if (!group)
        return archiveError(ArchiveFault::BadInput, std::string(kCannotRead) + ' ' + s.path +
                                                        ": there is no channel " +
                                                        std::to_string(channel));
    Statement st;
    int rc = st.prepare(s.db(), "SELECT time_ms, vals FROM frames"
                                " WHERE kind = ?1 AND time_ms BETWEEN ?2 AND ?3"
                                " ORDER BY time_ms, seq");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    st.bind(1, static_cast<std::int64_t>(kindOfGroup(*group)));
    st.bind(2, fromMs);
    st.bind(3, toMs);
    const int index = channel - firstChannel(*group);
    while ((rc = st.step()) == SQLITE_ROW)
        if (const auto v = valueInBlob(st.blob(1), st.bytes(1), index))
            out.push_back({st.integer(0), *v});
    if (rc != SQLITE_DONE)
        return s.fail(rc, kCannotRead);
    return {};
}

ArchiveError TelemetryArchive::receptions(const FrameKey& key, std::vector<Reception>& out) const {
    const State& s = *s_;
    Statement st;
    int rc = st.prepare(s.db(), "SELECT r.time_ms, r.approximate, s.kind, s.name, r.offset_ms"
                                " FROM receptions r JOIN sources s ON s.id = r.source_id"
                                " WHERE r.kind = ?1 AND r.frame_ms = ?2 AND r.seq = ?3"
                                " ORDER BY r.time_ms, s.kind, s.name");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    st.bind(1, static_cast<std::int64_t>(key.kind));
    st.bind(2, key.timeMs);
    st.bind(3, key.seq);
    while ((rc = st.step()) == SQLITE_ROW) {
        Reception r;
        r.timeMs = st.integer(0);
        r.approximate = st.integer(1) != 0;
        r.source = static_cast<SourceKind>(st.integer(2));
        r.sourceName = std::string(st.text(3));
        if (!st.isNull(4))
            r.offsetMs = st.integer(4);
        out.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        return s.fail(rc, kCannotRead);
    return {};
}

ArchiveError TelemetryArchive::counts(std::int64_t& frames, std::int64_t& receptions) const {
    const State& s = *s_;
    ReadTransaction read(s.db());
    Statement st;
    int rc = st.prepare(s.db(), "SELECT (SELECT count(*) FROM frames),"
                                " (SELECT count(*) FROM receptions)");
    if (rc == SQLITE_OK)
        rc = st.step();
    if (rc != SQLITE_ROW)
        return s.fail(rc, kCannotRead);
    frames = st.integer(0);
    receptions = st.integer(1);
    return {};
}

} // namespace kestavo::archive
