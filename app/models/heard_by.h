// Who heard a stored frame and when, as the history window tells it: the SatNOGS station (its
// name and id) for a line heard in an observation, the operator's own source otherwise, and
// the UTC time of each reception. No widgets.
#pragma once

#include "archive/telemetry_archive.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestavo {

/// One reception of a frame, with the station of its observation when it came from SatNOGS.
struct Hearing {
    archive::Reception reception;
    std::optional<std::int64_t> observationId;
    std::optional<archive::StationRecord> station; ///< as last filed; none when unknown
};

/// The observation a SatNOGS source name stands for ("observation <id>[ at station <id>]");
/// none for any other name.
std::optional<std::int64_t> observationOfSource(const std::string& sourceName);

/// The receptions of a frame, in order of time, each with its observation's station.
archive::ArchiveError frameHearings(const archive::TelemetryArchive& archive,
                                    const archive::FrameKey& key, std::vector<Hearing>& out);

/// Who heard it: "station <name> (<id>)" (or "station <id>" without a name, the source name
/// when the observation is not kept), "live input <name>", "recording <name>", "typed in",
/// "imported from <name>".
QString heardByText(const Hearing& hearing);

/// Who and when: heardByText(), a comma, the UTC time, " (approximate)" for an estimate.
QString hearingText(const Hearing& hearing);

/// The short form for a table cell: the first reception's heardByText(), and
/// " and <n> more" when there were others; empty for none.
QString heardBySummary(const std::vector<Hearing>& hearings);

/// Every reception's hearingText(), one a line, for a tooltip.
QStringList hearingLines(const std::vector<Hearing>& hearings);

} // namespace kestavo
