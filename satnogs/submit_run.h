// A submission of the frames the operator's station heard to SatNOGS DB: each frame due
// (archive::TelemetryArchive::framesToSubmit) POSTed once, oldest first, and the answer kept
// in the archive, so that a second run sends nothing. A frame the server refuses (400) is
// reported and not sent again; when the server fails or does not answer, even after trying
// again, the run stops and leaves that frame and the rest for the next run.
#pragma once

#include "archive/telemetry_archive.h"
#include "base/failure.h"
#include "satnogs/http_client.h"

#include <QUrl>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace kestavo::satnogs {

struct SubmitSettings {
    QUrl db; ///< the database's root, e.g. https://db.satnogs.org
    int noradId = 0;
    std::string callsign;
    double latitude = 0;  ///< decimal degrees, north positive
    double longitude = 0; ///< decimal degrees, east positive
    std::int64_t sinceMs = std::numeric_limits<std::int64_t>::min(); ///< heard at or after
    std::int64_t untilMs = std::numeric_limits<std::int64_t>::max(); ///< heard before
    bool dryRun = false; ///< say what would be sent; send and keep nothing
    int stallTimeoutMs = kDefaultStallTimeoutMs;
};

/// What a submission did.
struct SubmitReport {
    int due = 0;
    int sent = 0;
    int refused = 0; ///< 400: reported, kept, not sent again
    int left = 0;    ///< not sent for the server's failure: tried again on the next run
    archive::SubmitSkips skips;
    /// Why the run stopped: the archive could not be read or written (its message whole), or
    /// the database did not take a frame (the answer no frame of this run would get past);
    /// none when it ran to its end.
    Failure failure;
};

struct SubmitEvents {
    NoticeSink notice;                            ///< waits and retries
    std::function<void(const std::string&)> line; ///< one per frame, or a request of a dry run
};

/// The database's root as kept in the archive: its address without a trailing slash.
std::string databaseName(const QUrl& db);

SubmitReport submitFrames(const SubmitSettings& settings, archive::TelemetryArchive& archive,
                          const SubmitEvents& events);

} // namespace kestavo::satnogs
