// Writing the history window's span of frames as CSV, through kestavo_history's rows.
#include "app/history/history_csv.h"

#include "app/models/save_whole.h"

#include "archive/history/history_rows.h"

namespace kestavo {

// Turns the frames of a time span into CSV text and puts it in a file: the archive's frames pass
// one by one through the row writer into a string, and a callback result of true asks for the
// next.
archive::ArchiveError historyCsv(const archive::TelemetryArchive& archive, const TimeSpan& span,
                                 std::string& out) {
    HistoryRows rows(RowFormat::Csv, out);
    archive::FrameQuery query;
    query.fromMs = span.fromMs;
    query.toMs = span.toMs;
    return archive.visitFrames(query, [&](const archive::StoredFrame& f) {
        rows.frame(f);
        return true;
    });
}

Failure writeHistoryCsv(const archive::TelemetryArchive& archive, const TimeSpan& span,
                        const QString& path) {
    std::string csv;
    // The path is not touched before the archive has been read through, so a failed read leaves a
    // file already there as it was.
    if (const archive::ArchiveError error = historyCsv(archive, span, csv); error.failed())
        return {"cannot write", path.toStdString(), error.message};
    return saveWhole(path, csv);
}

} // namespace kestavo
