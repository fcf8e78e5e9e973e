// Filing SatNOGS observations with the lines heard in them, and reading back what is kept of
// an observation and its station.
#include "archive/archive_state.h"
#include "archive/observation_records.h"
#include "archive/telemetry_archive.h"

namespace kestavo::archive {

namespace {

constexpr std::string_view kCannotRead = "cannot read the archive";

int storeStation(TelemetryArchive::State& s, const StationRecord& station) {
    Statement& st = s.upsertStation;
    st.reset();
    st.bind(1, station.id);
    st.bind(2, station.name);
    st.bindOptional(3, station.lat);
    st.bindOptional(4, station.lng);
    st.bindOptional(5, station.alt);
    const int rc = st.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int storeObservation(TelemetryArchive::State& s, const ObservationRecord& o, std::int64_t source) {
    Statement& st = s.upsertObservation;
    st.reset();
    st.bind(1, o.id);
    st.bind(2, o.startMs);
    st.bind(3, o.endMs);
    st.bindOptional(4, o.stationId);
    st.bind(5, o.audioName);
    st.bindOptional(6, o.heardMs);
    st.bind(7, static_cast<std::int64_t>(o.state));
    st.bind(8, source);
    const int rc = st.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::optional<double> optionalReal(const Statement& st, int c) {
    return st.isNull(c) ? std::nullopt : std::optional<double>(st.real(c));
}

std::optional<std::int64_t> optionalInteger(const Statement& st, int c) {
    return st.isNull(c) ? std::nullopt : std::optional<std::int64_t>(st.integer(c));
}

} // namespace

std::string observationSourceName(const ObservationRecord& observation) {
    std::string name = "observation " + std::to_string(observation.id);
    if (observation.stationId)
        name += " at station " + std::to_string(*observation.stationId);
    return name;
}

ArchiveError TelemetryArchive::fileObservation(const ObservationRecord& observation,
                                               const std::optional<StationRecord>& station,
                                               std::span<const LineInput> lines,
                                               std::vector<AddOutcome>* outcomes) {
    State& s = *s_;
    const LineSource from{SourceKind::Satnogs, observationSourceName(observation)};
    return storeLines(s, lines, outcomes, &from, [&] {
        int rc = SQLITE_OK;
        if (station && (rc = storeStation(s, *station)) != SQLITE_OK)
            return rc;
        std::int64_t source = 0;
        if (rc = sourceId(s, from.kind, from.name, source); rc != SQLITE_OK)
            return rc;
        return storeObservation(s, observation, source);
    });
}

ArchiveError TelemetryArchive::observation(std::int64_t id,
                                           std::optional<ObservationRecord>& out) const {
    const State& s = *s_;
    out.reset();
    Statement st;
    int rc = st.prepare(s.db(), "SELECT start_ms, end_ms, station_id, audio_name, heard_ms,"
                                " state FROM observations WHERE id = ?1");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    st.bind(1, id);
    rc = st.step();
    if (rc == SQLITE_ROW) {
        out = ObservationRecord{id,
                                st.integer(0),
                                st.integer(1),
                                optionalInteger(st, 2),
                                std::string(st.text(3)),
                                optionalInteger(st, 4),
                                static_cast<ObservationState>(st.integer(5))};
        return {};
    }
    return rc == SQLITE_DONE ? ArchiveError{} : s.fail(rc, kCannotRead);
}

ArchiveError TelemetryArchive::station(std::int64_t id, std::optional<StationRecord>& out) const {
    const State& s = *s_;
    out.reset();
    Statement st;
    int rc = st.prepare(s.db(), "SELECT name, lat, lng, alt FROM stations WHERE id = ?1");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    st.bind(1, id);
    rc = st.step();
    if (rc == SQLITE_ROW) {
        out = StationRecord{id, std::string(st.text(0)), optionalReal(st, 1), optionalReal(st, 2),
                            optionalReal(st, 3)};
        return {};
    }
    return rc == SQLITE_DONE ? ArchiveError{} : s.fail(rc, kCannotRead);
}

ArchiveError TelemetryArchive::observationFrames(std::int64_t id,
                                                 std::vector<FrameKey>& out) const {
    const State& s = *s_;
    Statement st;
    int rc = st.prepare(s.db(), "SELECT r.kind, r.frame_ms, r.seq FROM receptions r"
                                " JOIN observations o ON o.source_id = r.source_id"
                                " WHERE o.id = ?1 ORDER BY r.time_ms, r.kind");
    if (rc != SQLITE_OK)
        return s.fail(rc, kCannotRead);
    st.bind(1, id);
    while ((rc = st.step()) == SQLITE_ROW)
        out.push_back({static_cast<FrameKind>(st.integer(0)), st.integer(1),
                       static_cast<int>(st.integer(2))});
    return rc == SQLITE_DONE ? ArchiveError{} : s.fail(rc, kCannotRead);
}

} // namespace kestavo::archive
