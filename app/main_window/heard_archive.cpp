/*
 * Opens the telemetry archive on first need and adds lines to it, with get() as the one way in for
 * storing and asking alike. When opening or adding fails, fail() drops the archive and sets a flag
 * that nothing here clears, so later calls get null without another attempt. The reason is kept,
 * so getAsked() can show it again.
 */
#include "app/main_window/heard_archive.h"

#include <QStringList>

namespace kestavo {

namespace {

const QString kTitle = QStringLiteral("Telemetry archive");

} // namespace

HeardArchive::HeardArchive(std::string path) : path_(std::move(path)) {}

void HeardArchive::fail(const std::string& message) {
    archive_.reset();
    error_ = message;
    if (failed_)
        return;
    failed_ = true;
    tellError();
}

void HeardArchive::tellError() const {
    if (tell)
        tell(kTitle, QStringLiteral("%1\n\nThe window goes on without the archive: what is "
                                    "heard or typed stays in the input box.")
                         .arg(QString::fromStdString(error_)));
}

archive::TelemetryArchive* HeardArchive::get() {
    if (archive_ || failed_)
        return archive_.get();
    if (path_.empty()) {
        fail("No folder for the telemetry archive: neither XDG_DATA_HOME nor HOME is set.");
        return nullptr;
    }
    archive::ArchiveError error;
    archive_ = archive::TelemetryArchive::open(path_, error);
    if (!archive_)
        fail(error.message);
    return archive_.get();
}

archive::TelemetryArchive* HeardArchive::getAsked() {
    // Read before get(), which reports a first failure itself; testing the flag afterwards would
    // show that message twice.
    const bool toldBefore = failed_;
    archive::TelemetryArchive* a = get();
    if (!a && toldBefore)
        tellError();
    return a;
}

bool HeardArchive::store(std::span<const archive::LineInput> lines) {
    if (lines.empty())
        return true;
    archive::TelemetryArchive* a = get();
    if (!a)
        return false;
    const archive::ArchiveError error = a->add(lines);
    if (error.failed()) {
        // One failed add closes the archive for good, so later batches are refused as well.
        fail(error.message);
        return false;
    }
    if (stored)
        stored();
    return true;
}

std::vector<archive::LineInput> typedLines(const QString& text, std::int64_t utcMs) {
    std::vector<archive::LineInput> lines;
    // The decode pass's own lines: block breaks and CR LF pairs; a lone LF also ends a
    // typed line here, as an operator would mean it.
    QString normal = text;
    // A lone CR does not split a line. "A\r\n\r\n B " becomes "A\n\n B " and yields two records,
    // "A" and "B".
    normal.replace(QChar::ParagraphSeparator, u'\n')
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& piece : normal.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        archive::LineInput line;
        line.text = trimmed.toStdString();
        // Each line of one text gets the same time, so only their order in the vector tells them
        // apart.
        line.timeMs = utcMs;
        line.source = archive::SourceKind::Typed;
        line.sourceName = "typed";
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace kestavo
