// Loading the backfill's observations, watching the fetch until it waits, and reading back
// the list requests it made.
#include "bench/satnogs_day/backfill_probe.h"

#include "bench/satnogs_day/observation_data.h"
#include "satnogs/observation_list.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace kestavo::bench {

namespace {

// The client's notice when its hourly list budget is spent (tools/kestavo_satnogs).
const QRegularExpression
    kWaitNotice(QStringLiteral("keeping within the Network's hourly rate: waiting (\\d+) s"));
// The longest the backfill run may take to list before it is stopped (milliseconds): ample
// for a hundred pages on the local stand-in.
constexpr int kListPatienceMs = 600'000;
// How often the run's output is looked at (milliseconds).
constexpr int kPollMs = 200;
// The span the Network counts list requests over (seconds).
constexpr double kHourSeconds = 3600;
// A throttle so loose that the benchmark's own walk through the pages is never refused.
constexpr char kLooseRate[] = "1000000/hour";

// The most of `times` (seconds, in order) that fall within any hour.
int mostInAnyHour(const std::vector<double>& times) {
    int most = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= kHourSeconds)
            ++first;
        most = std::max(most, static_cast<int>(last - first + 1));
    }
    return most;
}

// The pages of the whole list, walked by the benchmark itself from the client's first page.
int countPages(StandinSession& standin) {
    satnogs::ListFilter filter;
    filter.noradId = kBenchNorad;
    QUrl page = satnogs::listUrl(QUrl(standin.url()), filter);
    int pages = 0;
    for (;;) {
        const StandinAnswer a = standin.send("GET", page.toString());
        if (a.status != 200)
            return -1;
        ++pages;
        const std::optional<QUrl> next = satnogs::nextLink(a.link, page);
        if (!next)
            return pages;
        page = *next;
    }
}

} // namespace

BackfillFigures probeBackfill(StandinSession& standin, const QString& program, int days, int perDay,
                              int minutes, const QString& workFolder) {
    BackfillFigures f;
    if (!standin.control("POST", "/_standin/reset")) {
        f.error = "the stand-in could not be reset";
        return f;
    }
    QJsonArray observations;
    for (int day = 0; day < days; ++day)
        for (int pass = 0; pass < perDay; ++pass)
            observations.append(
                benchObservation(day * perDay + pass + 1, day, pass, perDay, minutes, QString()));
    f.observations = static_cast<int>(observations.size());
    if (!standin.control("POST", "/_standin/observations", QJsonDocument(observations).toJson())) {
        f.error = "the observations could not be loaded";
        return f;
    }

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    startFetch(run, standin, program, workFolder, "backfill", 1);
    QString output;
    QElapsedTimer waited;
    waited.start();
    while (run.state() != QProcess::NotRunning && waited.elapsed() < kListPatienceMs) {
        run.waitForReadyRead(kPollMs);
        output += QString::fromUtf8(run.readAll());
        if (const QRegularExpressionMatch m = kWaitNotice.match(output); m.hasMatch()) {
            f.waitSeconds = m.captured(1).toInt();
            break;
        }
    }
    if (run.state() != QProcess::NotRunning) {
        run.kill();
        run.waitForFinished();
    } else {
        f.finished = true;
        f.status = run.exitCode();
    }

    std::vector<double> times;
    for (const QJsonValue& r : standin.requests()) {
        if (r["path"].toString() != "/api/observations/")
            continue;
        ++f.requests;
        if (r["status"].toInt() != 200)
            ++f.refused;
        times.push_back(r["time"].toDouble());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty())
        f.spanSeconds = times.back() - times.front();
    f.mostInAnyHour = mostInAnyHour(times);

    const QByteArray loose = QJsonDocument(QJsonObject{{"network_anon", kLooseRate}}).toJson();
    if (!standin.control("POST", "/_standin/throttle", loose))
        f.error = "the stand-in's throttle could not be loosened";
    else if ((f.pages = countPages(standin)) < 0)
        f.error = "the benchmark could not walk the list itself";
    return f;
}

} // namespace kestavo::bench
