// Telling who heard a frame and when, from the archive's receptions and the observations and
// stations kept for those from SatNOGS.
#include "app/models/heard_by.h"

#include "archive/observation_records.h"
#include "archive/time/utc_time.h"

#include <charconv>

namespace kestavo {

using archive::SourceKind;

std::optional<std::int64_t> observationOfSource(const std::string& sourceName) {
    constexpr std::string_view kPrefix = "observation ";
    if (!sourceName.starts_with(kPrefix))
        return std::nullopt;
    const char* first = sourceName.data() + kPrefix.size();
    const char* end = sourceName.data() + sourceName.size();
    std::int64_t id = 0;
    const auto [rest, ec] = std::from_chars(first, end, id);
    if (ec != std::errc() || rest == first || (rest != end && *rest != ' '))
        return std::nullopt;
    return id;
}

archive::ArchiveError frameHearings(const archive::TelemetryArchive& archive,
                                    const archive::FrameKey& key, std::vector<Hearing>& out) {
    std::vector<archive::Reception> receptions;
    if (archive::ArchiveError e = archive.receptions(key, receptions); e.failed())
        return e;
    for (archive::Reception& r : receptions) {
        Hearing h{std::move(r), std::nullopt, std::nullopt};
        if (h.reception.source == SourceKind::Satnogs)
            h.observationId = observationOfSource(h.reception.sourceName);
        if (h.observationId) {
            std::optional<archive::ObservationRecord> o;
            if (archive::ArchiveError e = archive.observation(*h.observationId, o); e.failed())
                return e;
            if (o && o->stationId) {
                if (archive::ArchiveError e = archive.station(*o->stationId, h.station); e.failed())
                    return e;
                if (!h.station)
                    h.station = archive::StationRecord{*o->stationId, {}, {}, {}, {}};
            }
        }
        out.push_back(std::move(h));
    }
    return {};
}

QString heardByText(const Hearing& hearing) {
    const QString name = QString::fromStdString(hearing.reception.sourceName);
    switch (hearing.reception.source) {
    case SourceKind::Satnogs:
        if (!hearing.station)
            return QStringLiteral("SatNOGS ") + name;
        if (hearing.station->name.empty())
            return QStringLiteral("station %1").arg(hearing.station->id);
        return QStringLiteral("station %1 (%2)")
            .arg(QString::fromStdString(hearing.station->name))
            .arg(hearing.station->id);
    case SourceKind::Live:
        return QStringLiteral("live input ") + name;
    case SourceKind::Recording:
        return QStringLiteral("recording ") + name;
    case SourceKind::Typed:
        return QStringLiteral("typed in");
    case SourceKind::Import:
        return QStringLiteral("imported from ") + name;
    case SourceKind::SatnogsDb:
        return QStringLiteral("SatNOGS DB, sent by ") + name;
    }
    return name;
}

QString hearingText(const Hearing& hearing) {
    return heardByText(hearing) + QStringLiteral(", ") +
           QString::fromStdString(archive::formatUtc(hearing.reception.timeMs)) +
           (hearing.reception.approximate ? QStringLiteral(" (approximate)") : QString());
}

QString heardBySummary(const std::vector<Hearing>& hearings) {
    if (hearings.empty())
        return {};
    QString text = heardByText(hearings.front());
    if (hearings.size() > 1)
        text += QStringLiteral(" and %1 more").arg(hearings.size() - 1);
    return text;
}

QStringList hearingLines(const std::vector<Hearing>& hearings) {
    QStringList lines;
    for (const Hearing& h : hearings)
        lines.append(hearingText(h));
    return lines;
}

} // namespace kestavo
