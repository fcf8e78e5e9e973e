// A day of the satellite's SatNOGS observations: passes synthesised as a station records them
// (48 kHz Ogg Vorbis), served by the local stand-in for the Network, fetched, heard and filed
// into a fresh archive by the real kestavo_satnogs fetch. Prints the wall time, the audio's
// length, the share spent hearing, the speed against real time, the lines and frames filed
// against those sent, and the list requests of a long backfill against the hourly rate.
// Prints figures; judges nothing but the speed against its goal.
//
//   satnogs_day_bench [--passes N] [--minutes M] [--backfill-days D] [--jobs J] [--cache DIR]
#include "bench/hearing/parallel_jobs.h"
#include "bench/satnogs_day/backfill_probe.h"
#include "bench/satnogs_day/day_run.h"
#include "bench/satnogs_day/pass_recordings.h"
#include "bench/satnogs_day/standin_session.h"
#include "satnogs/list_budget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

using namespace kestavo::bench;

namespace {

// A day of one satellite on SatNOGS: about 40 observations of about 10 minutes each.
constexpr int kDefaultPasses = 40;
constexpr int kDefaultMinutes = 10;
// The backfill a new station owner asks for: two months of that.
constexpr int kDefaultBackfillDays = 60;
// The speed the fetch should reach over the day on a two-core machine (times real time).
constexpr double kGoalTimesRealTime = 200;
// Python with Debian's Django, which the stand-in runs on.
constexpr char kPython[] = "/usr/bin/python3";

struct Settings {
    int passes = kDefaultPasses;
    int minutes = kDefaultMinutes;
    int backfillDays = kDefaultBackfillDays;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    QString cache;
};

bool parse(const QStringList& args, Settings& s) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& name = args[i];
        if (i + 1 >= args.size())
            return false;
        const QString value = args[++i];
        bool ok = true;
        if (name == "--cache")
            s.cache = value;
        else if (name == "--passes")
            s.passes = value.toInt(&ok);
        else if (name == "--minutes")
            s.minutes = value.toInt(&ok);
        else if (name == "--backfill-days")
            s.backfillDays = value.toInt(&ok);
        else if (name == "--jobs")
            s.jobs = value.toInt(&ok);
        else
            return false;
        if (!ok)
            return false;
    }
    return s.passes > 0 && s.minutes > 0 && s.backfillDays >= 0 && s.jobs > 0;
}

double share(double part, double whole) {
    return whole > 0 ? 100 * part / whole : 0;
}

void printDay(const Settings& s, const DayFigures& f, double audioSeconds) {
    const double overall = audioSeconds / f.wallSeconds;
    std::printf("fetch wall time: %.1f s (kestavo_satnogs fetch --jobs %d, start to exit, "
                "status %d)\n",
                f.wallSeconds, s.jobs, f.status);
    std::printf("audio: %.1f min (%.0f s) in %d observations\n", audioSeconds / 60, audioSeconds,
                s.passes);
    std::printf("  listing (start to first download): %.2f s (%.1f %%), %d list requests\n",
                f.listedAt, share(f.listedAt, f.wallSeconds), f.listRequests);
    std::printf("  hearing (the same recordings heard alone, %d at a time): %.1f s (%.1f %%)\n",
                s.jobs, f.hearingAlone, share(f.hearingAlone, f.wallSeconds));
    const double rest = f.wallSeconds - f.listedAt - f.hearingAlone;
    std::printf("  the rest (downloading and checking beside the hearing, filing, idle "
                "threads): %.1f s (%.1f %%), of which alone:\n",
                rest, share(rest, f.wallSeconds));
    std::printf("    downloading, %d recordings one after another: %.2f s (%.1f %%)\n",
                f.audioRequests, f.downloadAlone, share(f.downloadAlone, f.wallSeconds));
    std::printf("    checking each download (read whole), one after another: %.1f s (%.1f %%)\n",
                f.checkAlone, share(f.checkAlone, f.wallSeconds));
    if (rest < 0)
        std::printf("    (the hearing alone took longer than the whole fetch: the machine was "
                    "busier then, and these shares are rough)\n");
    std::printf("speed: %.0fx real time overall, %.0fx per core (%d jobs on %u cores); goal "
                ">= %.0fx over the day on two cores: %s\n",
                overall, overall / s.jobs, s.jobs, std::thread::hardware_concurrency(),
                kGoalTimesRealTime, overall >= kGoalTimesRealTime ? "met" : "NOT met");
    std::printf("lines: %lld filed of %lld sent (%d of %d observations heard; heard alone: "
                "%lld)\n",
                static_cast<long long>(f.lines), static_cast<long long>(f.linesSent), f.heard,
                f.listed, static_cast<long long>(f.linesHeardAlone));
    std::printf("frames: %lld new filed, %lld in the archive; %lld of %lld distinct lines sent "
                "are there as sent\n",
                static_cast<long long>(f.newFrames), static_cast<long long>(f.framesKept),
                static_cast<long long>(f.sentFound), static_cast<long long>(f.distinctSent));
}

void printBackfill(const Settings& s, const BackfillFigures& b) {
    const int perHour = kestavo::satnogs::kAnonymousListsPerHour;
    std::printf("the whole list: %d pages for %d observations (%d days x %d)\n", b.pages,
                b.observations, s.backfillDays, s.passes);
    std::printf("list requests made: %d in %.1f s, %d refused; the most within any hour: %d "
                "(limit %d an hour: %s)\n",
                b.requests, b.spanSeconds, b.refused, b.mostInAnyHour, perHour,
                b.mostInAnyHour <= perHour && b.refused == 0 ? "kept" : "NOT kept");
    if (b.waitSeconds >= 0) {
        const int hours = (b.pages + perHour - 1) / perHour;
        std::printf("then the client waited %d s for the oldest request to leave the hour "
                    "(stopped there): it lists %d pages at once, then %d more each hour, so "
                    "the backfill's %d requests take %d hourly rounds, the last about %d h "
                    "after the first\n",
                    b.waitSeconds, perHour, perHour, b.pages, hours, hours - 1);
    } else if (b.finished) {
        std::printf("the client listed everything within the hour and ended (status %d)\n",
                    b.status);
    } else {
        std::printf("the client neither waited nor ended within the patience given\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Settings s;
    s.cache = QDir(QCoreApplication::applicationDirPath()).filePath("../bench_cache/satnogs_day");
    if (!parse(app.arguments(), s)) {
        std::fprintf(stderr, "usage: satnogs_day_bench [--passes N] [--minutes M] "
                             "[--backfill-days D] [--jobs J] [--cache DIR]\n");
        return 2;
    }
    s.cache = QDir::cleanPath(QFileInfo(s.cache).absoluteFilePath());

    // The recordings, made now only where no earlier run left them; not timed.
    std::vector<PassRecording> passes(static_cast<std::size_t>(s.passes));
    std::atomic<int> made{0};
    std::mutex failing;
    std::string failure;
    parallel(s.jobs, passes.size(), [&](std::size_t i) {
        std::string error;
        bool madeNow = false;
        passes[i] = passRecording(s.cache, static_cast<int>(i), s.minutes, madeNow, error);
        made += madeNow ? 1 : 0;
        if (!error.empty()) {
            std::lock_guard lock(failing);
            failure = error;
        }
    });
    if (!failure.empty()) {
        std::fprintf(stderr, "satnogs_day_bench: %s\n", failure.c_str());
        return 1;
    }
    double audioSeconds = 0;
    for (const PassRecording& p : passes)
        audioSeconds += p.seconds;

    StandinSession standin(kPython, QStringLiteral(KESTAVO_STANDIN_SCRIPT));
    if (!standin.ok()) {
        std::fprintf(stderr, "satnogs_day_bench: %s\n", standin.error().toUtf8().constData());
        return 1;
    }
    QTemporaryDir work;
    const QString program = QStringLiteral(KESTAVO_SATNOGS_PATH);

    std::printf("== a day of SatNOGS observations: %d passes x %d min, 48 kHz Ogg Vorbis\n",
                s.passes, s.minutes);
    std::printf("recordings kept in %s (%d made in this run, not timed)\n",
                s.cache.toUtf8().constData(), made.load());
    const DayFigures day = runDay(standin, program, passes, s.minutes, s.jobs, work.path());
    if (!day.error.isEmpty())
        std::printf("problem: %s\n", day.error.toUtf8().constData());
    printDay(s, day, audioSeconds);
    std::fflush(stdout);

    if (s.backfillDays > 0) {
        std::printf("\n== backfill: %d days x %d observations listed, no key\n", s.backfillDays,
                    s.passes);
        const BackfillFigures b =
            probeBackfill(standin, program, s.backfillDays, s.passes, s.minutes, work.path());
        if (!b.error.isEmpty())
            std::printf("problem: %s\n", b.error.toUtf8().constData());
        printBackfill(s, b);
    }
    return day.error.isEmpty() ? 0 : 1;
}
