// How far back each SatNOGS observation list is settled: read, kept and forgotten.
#include "archive/archive_state.h"
#include "archive/observation_records.h"
#include "archive/telemetry_archive.h"
#include "archive/time/utc_time.h"

namespace kestavo::archive {

ArchiveError TelemetryArchive::settledSpan(const std::string& list,
                                           std::optional<SettledSpan>& out) const {
    const State& s = *s_;
    out.reset();
    Statement st;
    int rc = st.prepare(s.db(), "SELECT from_ms, to_ms FROM settled_lists WHERE list = ?1");
    if (rc != SQLITE_OK)
        return s.fail(rc, "cannot read the archive");
    st.bind(1, list);
    rc = st.step();
    if (rc == SQLITE_ROW) {
        out =
            SettledSpan{st.isNull(0) ? std::nullopt : std::optional(st.integer(0)), st.integer(1)};
        return {};
    }
    return rc == SQLITE_DONE ? ArchiveError{} : s.fail(rc, "cannot read the archive");
}

ArchiveError TelemetryArchive::setSettledSpan(const std::string& list,
                                              const std::optional<SettledSpan>& span) {
    State& s = *s_;
    return writeInTransaction(s, [&] {
        Statement st;
        int rc = st.prepare(s.db(), span ? "INSERT OR REPLACE INTO settled_lists (list, from_ms,"
                                           " to_ms, set_ms) VALUES (?1, ?2, ?3, ?4)"
                                         : "DELETE FROM settled_lists WHERE list = ?1");
        if (rc != SQLITE_OK)
            return rc;
        st.bind(1, list);
        if (span) {
            st.bindOptional(2, span->fromMs);
            st.bind(3, span->toMs);
            st.bind(4, nowUtcMs());
        }
        rc = st.step();
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    });
}

} // namespace kestavo::archive
