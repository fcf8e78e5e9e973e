// The import: the list read page by page, each page's beacon lines filed as it comes.
#include "satnogs/telemetry_import.h"

#include "archive/time/utc_time.h"
#include "decode/frame_decoder.h"
#include "decode/line_diagnosis.h"
#include "satnogs/observation_list.h"
#include "satnogs/service_url.h"
#include "satnogs/telemetry_upload.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <set>

namespace kestavo::satnogs {

namespace {

// The time a DB timestamp gives; a fraction finer than a millisecond is cut off, as the
// archive keeps milliseconds.
std::optional<std::int64_t> timeOf(const QString& text) {
    QString t = text;
    if (const qsizetype dot = t.indexOf('.'); dot >= 0) {
        qsizetype end = dot + 1;
        while (end < t.size() && t[end].isDigit())
            ++end;
        if (end - dot > 4)
            t.remove(dot + 4, end - dot - 4);
    }
    return archive::parseUtc(t.toStdString());
}

bool printableAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if ((c < ' ' || c > '~') && c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace

QUrl telemetryListUrl(const ImportSettings& settings) {
    QUrl url = telemetryUrl(settings.db);
    QUrlQuery query;
    query.addQueryItem("satellite", QString::number(settings.noradId));
    if (settings.sinceMs)
        query.addQueryItem("start", filterTime(*settings.sinceMs));
    if (settings.untilMs)
        query.addQueryItem("end", filterTime(*settings.untilMs));
    url.setQuery(query);
    return url;
}

Failure telemetryListFailure(std::string why) {
    return {"cannot read", "the telemetry list", std::move(why)};
}

Failure readTelemetryPage(const QByteArray& json, const QByteArray& link, const QUrl& pageUrl,
                          std::vector<DbFrame>& frames, std::optional<QUrl>& next) {
    frames.clear();
    next.reset();
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError)
        return telemetryListFailure("the telemetry list is not JSON (" +
                                    parse.errorString().toStdString() + ")");
    QJsonArray items;
    if (doc.isObject() && doc.object()["results"].isArray()) {
        items = doc.object()["results"].toArray();
        if (const QJsonValue n = doc.object()["next"]; n.isString() && !n.toString().isEmpty())
            next = pageUrl.resolved(QUrl(n.toString()));
    } else if (doc.isArray()) {
        items = doc.array();
    } else {
        return telemetryListFailure(
            "the telemetry list is neither a page of results nor an array of frames");
    }
    if (!next)
        next = nextLink(link, pageUrl);
    std::vector<DbFrame> page;
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        const auto time = timeOf(o["timestamp"].toString());
        if (!time || !o["frame"].isString()) {
            next.reset();
            return telemetryListFailure(
                "a frame of the telemetry list has no timestamp or no frame");
        }
        page.push_back(
            {*time, o["observer"].toString().toStdString(), o["frame"].toString().toLatin1()});
    }
    frames = std::move(page);
    return {};
}

std::vector<std::string> beaconLinesOf(const QByteArray& hex) {
    const QByteArray trimmed = hex.trimmed();
    const QByteArray bytes = QByteArray::fromHex(trimmed);
    // fromHex skips what is not a digit: the round trip tells hex from anything else.
    if (trimmed.size() % 2 != 0 || bytes.toHex().toUpper() != trimmed.toUpper() ||
        !printableAscii(bytes))
        return {};
    std::vector<std::string> lines;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        CompactLine compact;
        if (!line.isEmpty() && classifyLine(line, compact) != LineKind::Ignored &&
            !hasFinding(line))
            lines.push_back(line.toStdString());
    }
    return lines;
}

std::string dbSourceName(const std::string& observer) {
    return observer.empty() ? "SatNOGS DB" : "SatNOGS DB " + observer;
}

ImportReport importTelemetry(const ImportSettings& settings, archive::TelemetryArchive& archive,
                             const ImportEvents& events) {
    ImportReport report;
    HttpClient http(settings.stallTimeoutMs, events.notice);
    QElapsedTimer sinceLast;
    http.setPageGate([&] {
        if (sinceLast.isValid()) {
            const std::int64_t wait = settings.spacingMs - sinceLast.elapsed();
            if (wait > 0 && events.notice && wait >= 1000)
                events.notice("keeping within the database's rate: waiting " +
                              std::to_string((wait + 999) / 1000) + " s");
            pauseFor(wait);
        }
        sinceLast.start();
        return true;
    });
    std::set<QString> visited;
    QUrl url = telemetryListUrl(settings);
    for (;;) {
        visited.insert(url.toString());
        const HttpResult r = http.getPage(url, settings.key);
        std::optional<QUrl> next;
        std::vector<DbFrame> page;
        if (Failure failure = r.ok ? readTelemetryPage(r.body, r.link, url, page, next)
                                   : telemetryListFailure(r.failure.message());
            failure.failed()) {
            if (r.status == 401)
                failure.reason += " (SatNOGS DB needs an API key: SATNOGS_DB_TOKEN or token in "
                                  "satnogs.ini)";
            report.failure = std::move(failure);
            return report;
        }
        ++report.pages;
        std::vector<archive::LineInput> lines;
        for (const DbFrame& f : page) {
            ++report.frames;
            if (settings.untilMs && f.timeMs >= *settings.untilMs)
                continue;
            const std::vector<std::string> found = beaconLinesOf(f.frame);
            if (found.empty())
                ++report.skipped;
            for (const std::string& text : found) {
                archive::LineInput line;
                line.text = text;
                line.timeMs = f.timeMs;
                line.source = archive::SourceKind::SatnogsDb;
                line.sourceName = dbSourceName(f.observer);
                lines.push_back(std::move(line));
            }
        }
        std::vector<archive::AddOutcome> outcomes;
        if (const archive::ArchiveError e = archive.add(lines, &outcomes); e.failed()) {
            report.failure = e.failure();
            return report;
        }
        report.lines += static_cast<int>(lines.size());
        for (const archive::AddOutcome o : outcomes) {
            report.newFrames += o == archive::AddOutcome::NewFrame;
            report.newReceptions += o == archive::AddOutcome::NewReception;
        }
        if (!followNext(next, settings.db, visited, events.problem, report.listIncomplete))
            break;
        url = *next;
    }
    return report;
}

} // namespace kestavo::satnogs
