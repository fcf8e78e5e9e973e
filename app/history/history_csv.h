// The telemetry history window's export: the frames of the shown span of time as CSV, in
// the rows kestavo_history prints (and --import reads back).
#pragma once

#include "app/models/history_range.h"
#include "archive/telemetry_archive.h"
#include "base/failure.h"

#include <QString>
#include <string>

namespace kestavo {

/// Appends to `out` the CSV of every frame and AS1 line first heard within `span` (both ends
/// inclusive), oldest first: the header
/// time,approximate,kind,frame,channel,caption,unit,value,display,text and one row per
/// channel value and per AS1 line, frames numbered per kind from 1, rows ending in CR LF;
/// the same text as `kestavo_history --since FROM --until TO` writes.
archive::ArchiveError historyCsv(const archive::TelemetryArchive& archive, const TimeSpan& span,
                                 std::string& out);

/// Writes that CSV to `path` whole or not at all; a failure ("cannot write PATH") when the
/// archive could not be read, its message the reason, or the file could not be written.
Failure writeHistoryCsv(const archive::TelemetryArchive& archive, const TimeSpan& span,
                        const QString& path);

} // namespace kestavo
