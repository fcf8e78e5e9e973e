// Reading one satellite's frames back from SatNOGS DB: its telemetry list read page by page
// (newest first, the next page's link followed only on the database's own host), spaced to
// keep within the database's read rate, and each frame that is a beacon line filed in the
// archive with its time and its observer as its source. Filing a frame again adds nothing.
#pragma once

#include "archive/telemetry_archive.h"
#include "base/failure.h"
#include "satnogs/http_client.h"

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestavo::satnogs {

/// The least time between two requests to the database's list (milliseconds): it reads six
/// requests a minute from a user, and a 429 costs a whole wait.
inline constexpr int kDbReadSpacingMs = 10000;

struct ImportSettings {
    QUrl db; ///< the database's root
    int noradId = 0;
    std::optional<std::int64_t> sinceMs; ///< sent at or after (UTC milliseconds)
    std::optional<std::int64_t> untilMs; ///< sent before
    QByteArray key;                      ///< the SatNOGS DB API key; empty for none
    int spacingMs = kDbReadSpacingMs;
    int stallTimeoutMs = kDefaultStallTimeoutMs;
};

/// One frame of the list.
struct DbFrame {
    std::int64_t timeMs = 0;
    std::string observer;
    QByteArray frame; ///< hex as the database holds it
};

/// What an import did.
struct ImportReport {
    int pages = 0;
    int frames = 0;  ///< read from the list
    int lines = 0;   ///< beacon lines among them
    int skipped = 0; ///< frames holding no beacon line
    int newFrames = 0;
    int newReceptions = 0;
    bool listIncomplete = false; ///< a next page was not followed
    /// Why the import stopped: the telemetry list that could not be read, or the archive's
    /// message whole; none when it ran to its end.
    Failure failure;
};

struct ImportEvents {
    NoticeSink notice;
    std::function<void(const std::string&)> problem;
};

/// The first page's address: <db>/api/telemetry/?satellite=N[&start=][&end=].
QUrl telemetryListUrl(const ImportSettings& settings);

/// The telemetry list could not be read, and why: "cannot read the telemetry list: <why>".
Failure telemetryListFailure(std::string why);

/// The frames of one page ({"next", "results"} or a bare array) into `frames`, and its next
/// link (from the body, else from the Link header); a failure ("cannot read" the telemetry
/// list, `frames` left empty) for anything else.
Failure readTelemetryPage(const QByteArray& json, const QByteArray& link, const QUrl& pageUrl,
                          std::vector<DbFrame>& frames, std::optional<QUrl>& next);

/// The beacon lines a frame's hex holds: its bytes as text, split at line ends, each line
/// kept when the line examiner takes it for a beacon line (a frame that decodes cleanly or an
/// AS1 line). Empty for hex that is not, or text that is not printable ASCII.
std::vector<std::string> beaconLinesOf(const QByteArray& hex);

/// The source name of a frame read from the database: "SatNOGS DB <observer>".
std::string dbSourceName(const std::string& observer);

ImportReport importTelemetry(const ImportSettings& settings, archive::TelemetryArchive& archive,
                             const ImportEvents& events);

} // namespace kestavo::satnogs
