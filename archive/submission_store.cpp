// The frames due to be sent to SatNOGS DB, and the answers kept for those sent.
#include "archive/archive_state.h"
#include "archive/submission_records.h"
#include "archive/telemetry_archive.h"

namespace kestavo::archive {

namespace {

constexpr std::string_view kCannotRead = "cannot read the archive";

// The frames with a reception of the operator's own station (live 1, recording 2, typed 3)
// and a text, not yet answered by database ?1: the earliest own reception of a known time
// (NULL when every own reception is an estimate), and whether a SatNOGS observation (5) heard
// it too; first heard within ?2..?3.
constexpr std::string_view kDue = R"sql(
SELECT f.kind, f.time_ms, f.seq, f.text,
       MIN(CASE WHEN r.approximate = 0 THEN r.time_ms END) AS heard,
       EXISTS (SELECT 1 FROM receptions x JOIN sources y ON y.id = x.source_id
               WHERE x.kind = f.kind AND x.frame_ms = f.time_ms AND x.seq = f.seq
                 AND y.kind = 5) AS in_observation
FROM receptions r
JOIN sources s ON s.id = r.source_id
JOIN frames f ON f.kind = r.kind AND f.time_ms = r.frame_ms AND f.seq = r.seq
WHERE s.kind IN (1, 2, 3) AND f.text <> ''
  AND NOT EXISTS (SELECT 1 FROM submissions u
                  WHERE u.kind = f.kind AND u.frame_ms = f.time_ms AND u.seq = f.seq
                    AND u.db = ?1)
GROUP BY f.kind, f.time_ms, f.seq
HAVING COALESCE(heard, MIN(r.time_ms)) BETWEEN ?2 AND ?3
ORDER BY COALESCE(heard, MIN(r.time_ms)), f.kind, f.seq
)sql";

} // namespace

ArchiveError TelemetryArchive::framesToSubmit(const SubmitQuery& query,
                                              std::vector<FrameToSubmit>& out,
                                              SubmitSkips* skips) const {
    const State& s = *s_;
    Statement st;
    int rc = st.prepare(s.db(), kDue);
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    st.bind(1, query.db);
    st.bind(2, query.fromMs);
    st.bind(3, query.toMs);
    while ((rc = st.step()) == SQLITE_ROW) {
        if (st.isNull(4)) {
            if (skips)
                ++skips->timeUnknown;
        } else if (st.integer(5) != 0) {
            if (skips)
                ++skips->inObservation;
        } else {
            out.push_back({{static_cast<FrameKind>(st.integer(0)), st.integer(1),
                            static_cast<int>(st.integer(2))},
                           std::string(st.text(3)),
                           st.integer(4)});
        }
    }
    return rc == SQLITE_DONE ? ArchiveError{} : s.fail(rc, kCannotRead);
}

ArchiveError TelemetryArchive::recordSubmission(const SubmissionRecord& r) {
    State& s = *s_;
    return writeInTransaction(s, [&] {
        Statement st;
        int rc = st.prepare(s.db(), "INSERT OR REPLACE INTO submissions (kind, frame_ms, seq,"
                                    " db, sent_ms, timestamp_ms, source, frame, status, detail)"
                                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        if (rc != SQLITE_OK)
            return rc;
        st.bind(1, static_cast<std::int64_t>(r.key.kind));
        st.bind(2, r.key.timeMs);
        st.bind(3, std::int64_t{r.key.seq});
        st.bind(4, r.db);
        st.bind(5, r.sentMs);
        st.bind(6, r.timestampMs);
        st.bind(7, r.source);
        st.bind(8, r.frame);
        st.bind(9, std::int64_t{r.status});
        st.bind(10, r.detail);
        rc = st.step();
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    });
}

ArchiveError TelemetryArchive::submissions(std::vector<SubmissionRecord>& out) const {
    const State& s = *s_;
    Statement st;
    int rc = st.prepare(s.db(), "SELECT kind, frame_ms, seq, db, sent_ms, timestamp_ms, source,"
                                " frame, status, detail FROM submissions ORDER BY sent_ms, kind,"
                                " frame_ms, seq");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    while ((rc = st.step()) == SQLITE_ROW)
        out.push_back({{static_cast<FrameKind>(st.integer(0)), st.integer(1),
                        static_cast<int>(st.integer(2))},
                       std::string(st.text(3)),
                       st.integer(4),
                       st.integer(5),
                       std::string(st.text(6)),
                       std::string(st.text(7)),
                       static_cast<int>(st.integer(8)),
                       std::string(st.text(9))});
    return rc == SQLITE_DONE ? ArchiveError{} : s.fail(rc, kCannotRead);
}

} // namespace kestavo::archive
