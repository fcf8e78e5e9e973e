// The texts of the window's SatNOGS fetch.
#include "app/models/fetch_text.h"

#include "satnogs/observation_list.h"

#include <cmath>

namespace kestavo {

namespace {

// A wait in words, to the unit that matters: seconds under two minutes, minutes beyond.
QString leftText(double seconds) {
    constexpr double kSecondsShownUpTo = 120;
    if (seconds < kSecondsShownUpTo)
        return QStringLiteral("%1 s").arg(static_cast<long long>(std::ceil(seconds)));
    return QStringLiteral("%1 min").arg(static_cast<long long>(std::ceil(seconds / 60)));
}

} // namespace

QString fetchProgressText(const satnogs::FetchProgress& p) {
    if (p.toHear == 0 && p.done == 0)
        return QStringLiteral("Listing observations… %1 so far").arg(p.listed);
    QString text = QStringLiteral("%1 of %2 observations done: %3 heard, %4 new frames")
                       .arg(p.done)
                       .arg(p.toHear)
                       .arg(p.heard)
                       .arg(p.frames);
    if (p.secondsLeft >= 0)
        text += QStringLiteral("; about %1 left").arg(leftText(p.secondsLeft));
    return text;
}

QString fetchOutcomeText(const satnogs::StoppableFetch& f) {
    if (f.report.stopped)
        return QStringLiteral("SatNOGS fetch stopped: %1 observations heard, %2 new frames filed; "
                              "the rest is fetched next time.")
            .arg(f.progress.heard)
            .arg(f.progress.frames);
    const satnogs::FetchReport& r = f.report;
    if (r.failure.failed())
        return QStringLiteral("SatNOGS fetch failed: %1")
            .arg(QString::fromStdString(r.failure.message()));
    return QStringLiteral("SatNOGS: %1 observations listed, %2 heard (%3 new frames), %4 heard "
                          "before, %5 without audio yet, %6 left to try again.")
        .arg(r.listed)
        .arg(r.heard)
        .arg(r.newFrames)
        .arg(r.alreadyHeard)
        .arg(r.noAudioYet)
        .arg(r.failed);
}

std::optional<int> parseNorad(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int n = t.toInt();
    if (n < 1 || n > satnogs::kMaxNorad)
        return std::nullopt;
    return n;
}

} // namespace kestavo
