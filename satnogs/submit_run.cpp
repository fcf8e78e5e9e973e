// The submission: the frames due read from the archive, each POSTed and its answer kept.
#include "satnogs/submit_run.h"

#include "archive/time/utc_time.h"
#include "satnogs/telemetry_upload.h"

#include <QJsonDocument>

namespace kestavo::satnogs {

namespace {

/// The HTTP status of a frame taken.
constexpr int kCreated = 201;
/// The HTTP status of a frame refused for what it holds: sending it again changes nothing.
constexpr int kRefused = 400;
/// The longest part of a refusal's body kept and shown (characters): the DRF field errors
/// of one frame fit in it; an HTML page is cut short.
constexpr qsizetype kReasonChars = 300;

std::string describe(const archive::FrameToSubmit& f) {
    return archive::formatUtc(f.heardMs) + " " + f.text;
}

// The server's reason for a refusal, on one line: its JSON as sent, compacted.
std::string reasonOf(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QString text = doc.isNull() ? QString::fromUtf8(body).simplified()
                                      : QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    return text.left(kReasonChars).toStdString();
}

} // namespace

std::string databaseName(const QUrl& db) {
    QString text = db.toString(QUrl::RemoveUserInfo);
    while (text.endsWith('/'))
        text.chop(1);
    return text.toStdString();
}

SubmitReport submitFrames(const SubmitSettings& settings, archive::TelemetryArchive& archive,
                          const SubmitEvents& events) {
    SubmitReport report;
    const std::string db = databaseName(settings.db);
    std::vector<archive::FrameToSubmit> due;
    if (const archive::ArchiveError e = archive.framesToSubmit(
            {db, settings.sinceMs, settings.untilMs - 1}, due, &report.skips);
        e.failed()) {
        report.failure = e.failure();
        return report;
    }
    report.due = static_cast<int>(due.size());
    const QUrl url = telemetryUrl(settings.db);
    const auto say = [&](const std::string& text) {
        if (events.line)
            events.line(text);
    };
    HttpClient http(settings.stallTimeoutMs, events.notice);
    for (std::size_t i = 0; i < due.size(); ++i) {
        const archive::FrameToSubmit& f = due[i];
        const Upload upload{settings.noradId,   settings.callsign, settings.latitude,
                            settings.longitude, f.heardMs,         f.text};
        const QByteArray form = uploadForm(upload);
        if (settings.dryRun) {
            say("POST " + url.toString().toStdString() + " " + form.toStdString());
            continue;
        }
        const HttpResult r = http.postForm(url, form);
        archive::SubmissionRecord kept{
            f.key,    db, archive::nowUtcMs(), f.heardMs, settings.callsign, frameHex(f.text),
            r.status, {}};
        if (r.status == kCreated) {
            ++report.sent;
            say(describe(f) + ": sent");
        } else if (r.status == kRefused) {
            ++report.refused;
            kept.detail = reasonOf(r.body);
            say(describe(f) + ": refused (HTTP 400: " + kept.detail + "); not sent again");
        } else if (r.status >= 500 || r.status == 0) {
            report.left = static_cast<int>(due.size() - i);
            say(describe(f) + ": not sent: " + r.failure.message() + "; it and " +
                std::to_string(report.left - 1) + " more are left for the next run");
            return report;
        } else {
            report.left = static_cast<int>(due.size() - i);
            report.failure = {{},
                              "the database did not take a frame",
                              r.failure.failed() ? r.failure.message()
                                                 : "HTTP " + std::to_string(r.status)};
            return report;
        }
        if (const archive::ArchiveError e = archive.recordSubmission(kept); e.failed()) {
            report.failure = {
                {}, {}, e.message + " (the frame was sent; it may be sent again next run)"};
            return report;
        }
    }
    return report;
}

} // namespace kestavo::satnogs
