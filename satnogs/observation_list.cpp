// Reading the Network's observation list.
#include "satnogs/observation_list.h"

#include "archive/time/utc_time.h"
#include "satnogs/service_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace kestavo::satnogs {

namespace {

std::optional<std::int64_t> timeOf(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    return archive::parseUtc(v.toString().toStdString());
}

std::optional<std::int64_t> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    const auto n = static_cast<std::int64_t>(d);
    return static_cast<double>(n) == d ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::optional<double> number(const QJsonValue& v) {
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

QUrl linkOf(const QJsonValue& v) {
    const QUrl url(v.toString(), QUrl::StrictMode);
    return v.isString() && url.isValid() && !url.isRelative() ? url : QUrl();
}

} // namespace

QUrl listUrl(const QUrl& network, const ListFilter& filter) {
    QUrl url = underRoot(network, "api/observations/");
    QUrlQuery query;
    query.addQueryItem("norad_cat_id", QString::number(filter.noradId));
    query.addQueryItem("transmitter_mode", "CW");
    if (filter.sinceMs)
        query.addQueryItem("start", filterTime(*filter.sinceMs));
    if (filter.untilMs)
        query.addQueryItem("start__lt", filterTime(*filter.untilMs));
    if (filter.station)
        query.addQueryItem("ground_station", QString::number(*filter.station));
    if (!filter.status.empty())
        query.addQueryItem("status", QString::fromStdString(filter.status));
    url.setQuery(query);
    return url;
}

Failure listFailure(std::string why) {
    return {"cannot list", "the observations", std::move(why)};
}

Failure readPage(const QByteArray& json, int noradId, std::vector<NetworkObservation>& out) {
    out.clear();
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        return listFailure("the observation list is not JSON (" +
                           parse.errorString().toStdString() + " at byte " +
                           std::to_string(parse.offset) + ")");
    }
    if (!doc.isArray())
        return listFailure("the observation list is not a JSON array of observations");
    std::vector<NetworkObservation> page;
    for (const QJsonValue& item : doc.array()) {
        const QJsonObject o = item.toObject();
        NetworkObservation obs;
        const auto id = wholeNumber(o["id"]);
        const auto start = timeOf(o["start"]);
        const auto end = timeOf(o["end"]);
        if (!id || !start || !end)
            return listFailure("an item of the observation list has no id, start or end");
        obs.id = *id;
        obs.startMs = *start;
        obs.endMs = *end;
        const auto norad = wholeNumber(o["norad_cat_id"]);
        if (norad != noradId) {
            return listFailure("the Network listed observation " + std::to_string(obs.id) +
                               " of another satellite (NORAD " +
                               (norad ? std::to_string(*norad) : std::string("unknown")) +
                               ") when asked for " + std::to_string(noradId));
        }
        obs.noradId = noradId;
        obs.station = wholeNumber(o["ground_station"]);
        obs.stationName = o["station_name"].toString().toStdString();
        obs.stationLat = number(o["station_lat"]);
        obs.stationLng = number(o["station_lng"]);
        obs.stationAlt = number(o["station_alt"]);
        obs.audio = linkOf(o["payload"]);
        if (obs.audio.isEmpty() && o["archived"].toBool())
            obs.audio = linkOf(o["archive_url"]);
        page.push_back(std::move(obs));
    }
    out = std::move(page);
    return {};
}

std::optional<QUrl> nextLink(const QByteArray& linkHeader, const QUrl& pageUrl) {
    // <url>; rel="next", <url>; rel="prev": a URL holds no '>', and each link's parameters
    // run to the next '<'.
    static const QRegularExpression link(R"(<([^>]*)>([^<]*))");
    auto it = link.globalMatch(QString::fromUtf8(linkHeader));
    static const QRegularExpression rel(R"re(;\s*rel\s*=\s*(?:"([^"]*)"|([^;,\s]*)))re",
                                        QRegularExpression::CaseInsensitiveOption);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch r = rel.match(m.captured(2));
        const QString types = r.hasMatch() ? r.captured(1) + r.captured(2) : QString();
        // A rel holds one or more link types, apart by blanks: "next", "prev next".
        if (types.split(' ', Qt::SkipEmptyParts).contains("next", Qt::CaseInsensitive))
            return pageUrl.resolved(QUrl(m.captured(1)));
    }
    return std::nullopt;
}

bool followNext(const std::optional<QUrl>& next, const QUrl& root, const std::set<QString>& visited,
                const std::function<void(const std::string&)>& problem, bool& incomplete) {
    if (!next || visited.contains(next->toString()))
        return false;
    if (sameOrigin(*next, root))
        return true;
    incomplete = true;
    if (problem)
        problem("the list's next page is on another host (" +
                next->toDisplayString(QUrl::RemoveQuery).toStdString() +
                "): not followed, the list is incomplete");
    return false;
}

bool sameOrigin(const QUrl& url, const QUrl& network) {
    return url.scheme().compare(network.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(network.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == "https" ? 443 : 80) ==
               network.port(network.scheme() == "https" ? 443 : 80);
}

} // namespace kestavo::satnogs
