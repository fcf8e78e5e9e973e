// The benchmark's observations: start times, stations and audio names.
#include "bench/satnogs_day/observation_data.h"

#include <QDateTime>
#include <QTimeZone>

namespace kestavo::bench {

namespace {

// The first day listed: 2025-09-01T00:00:00Z (UTC seconds).
constexpr qint64 kFirstDaySeconds = 1'756'684'800;
constexpr qint64 kSecondsPerDay = 86'400;
// The passes are heard at this many stations in turn, each with its own id and place.
constexpr int kStations = 4;
constexpr int kFirstStation = 40;

QDateTime passStart(int day, int pass, int perDay) {
    const qint64 s = kFirstDaySeconds + day * kSecondsPerDay + pass * kSecondsPerDay / perDay;
    return QDateTime::fromSecsSinceEpoch(s, QTimeZone::utc());
}

} // namespace

QJsonObject benchObservation(int id, int day, int pass, int perDay, int minutes,
                             const QString& payload) {
    const QDateTime start = passStart(day, pass, perDay);
    const int station = kFirstStation + id % kStations;
    return QJsonObject{
        {"id", id},
        {"start", start.toString(Qt::ISODate)},
        {"end", start.addSecs(qint64(minutes) * 60).toString(Qt::ISODate)},
        {"norad_cat_id", kBenchNorad},
        {"ground_station", station},
        {"station_name", QStringLiteral("QZ9Q%1-home").arg(QChar('A' + id % kStations))},
        {"station_lat", 49.73 + id % kStations},
        {"station_lng", 8.95 + id % kStations},
        {"station_alt", 120},
        {"transmitter_mode", "CW"},
        {"status", "good"},
        {"payload", payload.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(payload)},
        {"archived", false}};
}

QString benchAudioPath(int id, int day, int pass, int perDay) {
    return QStringLiteral("data_obs/%1/satnogs_%1_%2.ogg")
        .arg(id)
        .arg(passStart(day, pass, perDay).toString("yyyy-MM-ddTHH-mm-ss"));
}

} // namespace kestavo::bench
