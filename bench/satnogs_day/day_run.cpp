// Serving the day's passes, running the fetch on them, and measuring its parts alone.
#include "bench/satnogs_day/day_run.h"

#include "archive/telemetry_archive.h"
#include "audio/recording/recording_hearing.h"
#include "bench/hearing/parallel_jobs.h"
#include "bench/satnogs_day/observation_data.h"
#include "decode/frame_decoder.h"
#include "satnogs/audio_cache.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <string>

namespace kestavo::bench {

namespace {

// The fetch's last line: "40 observations listed: 40 heard (812 lines, 812 new frames), ...".
const QRegularExpression kSummary(
    QStringLiteral("(\\d+) observations listed: (\\d+) heard \\((\\d+) lines, (\\d+) new frames"));

// A line as the archive compares it: blanks dropped, upper case.
std::string folded(const std::string& text) {
    // The result serves only as a comparison key: "qz9q k 12" and "QZ9QK12" both become "QZ9QK12",
    // so spacing and case can't make a kept line look lost.
    std::string out;
    // The casts matter where char is signed: a byte above 127 would reach isspace and toupper as a
    // negative value, which is undefined.
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool serve(StandinSession& standin, const std::vector<PassRecording>& passes, int minutes) {
    if (!standin.control("POST", "/_standin/reset"))
        return false;
    const int perDay = static_cast<int>(passes.size());
    QJsonArray observations;
    for (int i = 0; i < perDay; ++i) {
        QFile f(passes[i].path);
        // The path depends on the id, the pass and perDay, and runDay rebuilds it from the same
        // values for its own downloads. With 4 passes, i = 1 is observation 2 and starts at 06:00,
        // giving data_obs/2/satnogs_2_2025-09-01T06-00-00.ogg.
        const QString path = benchAudioPath(i + 1, 0, i, perDay);
        if (!f.open(QIODevice::ReadOnly) ||
            !standin.control("PUT", "/_standin/media/" + path, f.readAll()))
            return false;
        observations.append(benchObservation(i + 1, 0, i, perDay, minutes, "/media/" + path));
    }
    // The request log is emptied last, so that readRequests counts from the fetch onwards.
    return standin.control("POST", "/_standin/observations",
                           QJsonDocument(observations).toJson()) &&
           standin.control("DELETE", "/_standin/requests");
}

// Takes the last line that isn't empty. If it doesn't have the expected form, the text is still
// kept in summary and the four counts stay 0.
void readSummary(DayFigures& f, const QString& out) {
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    f.summary = lines.isEmpty() ? QString() : lines.last();
    if (const QRegularExpressionMatch m = kSummary.match(f.summary); m.hasMatch()) {
        f.listed = m.captured(1).toInt();
        f.heard = m.captured(2).toInt();
        f.lines = m.captured(3).toLongLong();
        f.newFrames = m.captured(4).toLongLong();
    }
}

void readRequests(DayFigures& f, StandinSession& standin, qint64 startedMs) {
    double firstAudio = -1;
    for (const QJsonValue& r : standin.requests()) {
        const QString path = r["path"].toString();
        if (path == "/api/observations/") {
            ++f.listRequests;
        } else if (path.startsWith("/media/")) {
            ++f.audioRequests;
            if (firstAudio < 0)
                firstAudio = r["time"].toDouble();
        }
    }
    if (firstAudio >= 0)
        f.listedAt = firstAudio - static_cast<double>(startedMs) / 1000;
}

void readArchive(DayFigures& f, const QString& path, const std::vector<PassRecording>& passes) {
    archive::ArchiveError error;
    archive::OpenOptions readOnly;
    readOnly.readOnly = true;
    const auto store = archive::TelemetryArchive::open(path.toStdString(), error, readOnly);
    std::vector<archive::StoredFrame> frames;
    if (!store || store->frames({}, frames).failed()) {
        f.error = "the archive could not be read: " + QString::fromStdString(error.message);
        return;
    }
    f.framesKept = static_cast<std::int64_t>(frames.size());
    // Sets, because the beacon may repeat a line: one sent twice adds 2 to linesSent but 1 to
    // distinctSent.
    std::set<std::string> kept, sent;
    for (const archive::StoredFrame& frame : frames)
        kept.insert(folded(frame.text));
    for (const PassRecording& p : passes)
        for (const std::string& line : p.sent) {
            ++f.linesSent;
            // Only a frame or an AS1 line is kept: random fields can make neither.
            CompactLine compact;
            if (classifyLine(QString::fromStdString(line), compact) != LineKind::Ignored)
                sent.insert(folded(line));
        }
    f.distinctSent = static_cast<std::int64_t>(sent.size());
    // Counts over the distinct sent lines, so sentFound can't exceed distinctSent; kept frames
    // that match no sent line don't enter into it.
    f.sentFound = std::count_if(sent.begin(), sent.end(),
                                [&](const std::string& s) { return kept.count(s) > 0; });
}

} // namespace

DayFigures runDay(StandinSession& standin, const QString& program,
                  const std::vector<PassRecording>& passes, int minutes, int jobs,
                  const QString& workFolder) {
    DayFigures f;
    if (!serve(standin, passes, minutes)) {
        f.error = "the passes could not be served";
        return f;
    }
    // The file name must agree with the name "day" given to startFetch, which puts the archive at
    // <workFolder>/<name>.sqlite.
    const QString archivePath = QDir(workFolder).filePath("day.sqlite");
    QProcess run;
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer wall;
    wall.start();
    startFetch(run, standin, program, workFolder, "day", jobs);
    run.waitForFinished(-1);
    f.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    // After a crash the exit code means nothing, so -1 stands in for it.
    f.status = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    readSummary(f, QString::fromUtf8(run.readAllStandardOutput()));
    if (f.status != 0)
        f.error = "the fetch failed: " + QString::fromUtf8(run.readAllStandardError());
    // Must come before the downloads below, which would otherwise be counted as the fetch's audio
    // requests.
    readRequests(f, standin, startedMs);
    readArchive(f, archivePath, passes);

    // The parts alone: every download once, one after another as the fetch makes them ...
    const Clock::time_point downloads = Clock::now();
    for (int i = 0; i < static_cast<int>(passes.size()); ++i)
        standin.send("GET", "/media/" + benchAudioPath(i + 1, 0, i, int(passes.size())));
    f.downloadAlone = seconds(Clock::now() - downloads);
    // ... each download's check, as the fetch makes it before the recording is heard ...
    const Clock::time_point checks = Clock::now();
    for (const PassRecording& p : passes)
        if (const Failure problem = satnogs::oggProblem(p.path.toStdString(), "audio/ogg");
            problem.failed())
            f.error =
                "a recording fails the fetch's check: " + QString::fromStdString(problem.reason);
    f.checkAlone = seconds(Clock::now() - checks);
    // ... and the hearing of every recording, `jobs` at a time, as the fetch's pool hears them.
    std::atomic<std::int64_t> heardLines{0};
    const Clock::time_point hearing = Clock::now();
    parallel(jobs, passes.size(), [&](std::size_t i) {
        // Several hearings may add their counts at the same moment, hence the atomic total.
        heardLines += static_cast<std::int64_t>(
            audio::hearRecording(passes[i].path.toStdString()).lines.size());
    });
    f.hearingAlone = seconds(Clock::now() - hearing);
    f.linesHeardAlone = heardLines;
    return f;
}

} // namespace kestavo::bench
