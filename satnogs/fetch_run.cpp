// The fetch: list, then for each observation not heard before fetch its audio while earlier
// ones are heard, and file each as its hearing ends.
#include "satnogs/fetch_run.h"

#include "archive/time/utc_time.h"
#include "heard/line_sources.h"
#include "satnogs/audio_cache.h"
#include "satnogs/cancel_flag.h"
#include "satnogs/hearing_pool.h"
#include "satnogs/list_budget.h"
#include "satnogs/list_settling.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace kestavo::satnogs {

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    NetworkObservation obs;
    std::string audioName;
};

// Every observation the list holds, page by page, or those down to the first page that
// reaches below `stop`; empty, with `report.failure` set, when a page cannot be read (or
// `report.stopped` when cancelled). `read` receives the stretch of the list read through.
std::vector<NetworkObservation> listAll(const FetchSettings& settings, HttpClient& http,
                                        std::optional<std::int64_t> stop, ReadSpan& read,
                                        FetchReport& report, const FetchEvents& events) {
    read = {settings.filter.sinceMs, settings.filter.untilMs};
    std::vector<NetworkObservation> all;
    std::set<std::int64_t> ids;
    std::set<QString> visited;
    QUrl url = listUrl(settings.network, settings.filter);
    for (;;) {
        visited.insert(url.toString());
        const HttpResult r = http.getPage(url, settings.key);
        if (r.cancelled) {
            report.stopped = true;
            return {};
        }
        std::vector<NetworkObservation> page;
        report.failure = r.ok ? readPage(r.body, settings.filter.noradId, page)
                              : listFailure(r.failure.message());
        if (report.failure.failed())
            return {};
        std::optional<std::int64_t> oldest;
        for (NetworkObservation& o : page) {
            oldest = std::min(oldest.value_or(o.startMs), o.startMs);
            if (ids.insert(o.id).second)
                all.push_back(std::move(o));
        }
        if (events.progress) {
            FetchProgress listing;
            listing.listed = static_cast<int>(all.size());
            events.progress(listing);
        }
        if (stop && oldest && *oldest < *stop) {
            // Read through above the oldest start seen: more of that start may follow.
            read.fromMs = *oldest + 1;
            break;
        }
        const std::optional<QUrl> next = nextLink(r.link, url);
        if (!followNext(next, settings.network, visited, events.problem, report.listIncomplete))
            break;
        url = *next;
    }
    return all;
}

std::optional<archive::StationRecord> stationOf(const NetworkObservation& o) {
    if (!o.station)
        return std::nullopt;
    return archive::StationRecord{*o.station, o.stationName, o.stationLat, o.stationLng,
                                  o.stationAlt};
}

archive::ObservationRecord recordOf(const NetworkObservation& o, std::string audioName,
                                    archive::ObservationState state) {
    archive::ObservationRecord r{o.id,         o.startMs, o.endMs, o.station, std::move(audioName),
                                 std::nullopt, state};
    if (state == archive::ObservationState::Heard)
        r.heardMs = archive::nowUtcMs();
    return r;
}

std::string describe(const NetworkObservation& o) {
    std::string text = "observation " + std::to_string(o.id) + " (" +
                       archive::formatUtc(o.startMs).substr(0, 19) + "Z";
    if (o.station)
        text += ", station " + std::to_string(*o.station);
    if (!o.stationName.empty())
        text += " " + o.stationName;
    return text + ")";
}

} // namespace

FetchReport fetchObservations(const FetchSettings& settings, archive::TelemetryArchive& archive,
                              const FetchEvents& events) {
    FetchReport report;
    HttpClient http(settings.stallTimeoutMs, events.notice, settings.cancel);
    ListBudget budget(settings.cacheFolder + "/list_requests",
                      settings.key.isEmpty() ? kAnonymousListsPerHour : kKeyListsPerHour);
    http.setPageGate([&] {
        return budget.take([&](std::int64_t ms) {
            if (events.notice)
                events.notice("keeping within the Network's hourly rate: waiting " +
                              std::to_string((ms + 999) / 1000) + " s");
            return pauseFor(ms, settings.cancel);
        });
    });

    removeLeftDownloads(settings.cacheFolder);
    const std::string listName = settledListName(settings.network, settings.filter);
    std::optional<archive::SettledSpan> settled;
    if (!settings.relist)
        if (const archive::ArchiveError e = archive.settledSpan(listName, settled); e.failed()) {
            report.failure = e.failure();
            return report;
        }
    ReadSpan read;
    std::vector<NetworkObservation> listed =
        listAll(settings, http, stopBelow(settled, settings.filter), read, report, events);
    if (report.failure.failed() || report.stopped)
        return report;
    report.listed = static_cast<int>(listed.size());
    // Oldest first, so that an interrupted run has filed a gap-free start of the span.
    std::sort(listed.begin(), listed.end(),
              [](const auto& a, const auto& b) { return a.startMs < b.startMs; });

    FetchProgress progress;
    progress.listed = report.listed;
    std::vector<Pending> pending;
    for (NetworkObservation& o : listed) {
        std::optional<archive::ObservationRecord> kept;
        if (const archive::ArchiveError e = archive.observation(o.id, kept); e.failed()) {
            report.failure = e.failure();
            return report;
        }
        if (kept && kept->state == archive::ObservationState::Heard)
            ++report.alreadyHeard;
        else
            pending.push_back({std::move(o), {}});
    }
    progress.toHear = static_cast<int>(pending.size());
    const Clock::time_point began = Clock::now();
    const auto tell = [&] {
        if (!events.progress)
            return;
        const double spent = std::chrono::duration<double>(Clock::now() - began).count();
        progress.secondsLeft =
            progress.done > 0 ? spent / progress.done * (progress.toHear - progress.done) : -1;
        events.progress(progress);
    };
    // The start of the oldest observation left to be tried again: the list is settled only
    // below it.
    std::optional<std::int64_t> oldestUnfinished;
    const auto unfinished = [&](const NetworkObservation& o) {
        oldestUnfinished = std::min(oldestUnfinished.value_or(o.startMs), o.startMs);
    };
    const auto problem = [&](const NetworkObservation& o, const std::string& text) {
        unfinished(o);
        ++report.failed;
        ++progress.done;
        if (events.problem)
            events.problem(text + "; it will be tried again on the next run");
    };

    // True once cancelled: the run ends there, the list not settled. The pool's hearings
    // under way are stopped as it goes.
    const auto stopping = [&] {
        report.stopped = report.stopped || isCancelled(settings.cancel);
        return report.stopped;
    };
    HearingPool pool(settings.jobs);
    // Files a finished hearing; false when the archive could not be written.
    const auto file = [&](HearingDone d) {
        Pending& p = pending[d.index];
        const std::string path = settings.cacheFolder + "/" + p.audioName;
        if (d.heard.read.status != audio::ReadStatus::Done) {
            std::error_code ec;
            std::filesystem::remove(path, ec); // fetched afresh next time
            problem(p.obs,
                    describe(p.obs) + ": cannot hear " + path + ": " + d.heard.read.failure.reason);
            return true;
        }
        const heard::RecordingStart start{p.obs.startMs, heard::StartFrom::Given, false};
        std::vector<archive::LineInput> lines;
        for (audio::HeardLine& h : d.heard.lines)
            lines.push_back(heard::recordingLine(std::move(h.text), std::move(h.confidence),
                                                 h.startSeconds, start, p.audioName));
        std::vector<archive::AddOutcome> outcomes;
        const archive::ArchiveError e =
            archive.fileObservation(recordOf(p.obs, p.audioName, archive::ObservationState::Heard),
                                    stationOf(p.obs), lines, &outcomes);
        if (e.failed()) {
            report.failure = e.failure(); // the audio stays, to be heard again by the next run
            return false;
        }
        // Filed and committed: the audio is no longer needed.
        if (std::error_code ec;
            !settings.keepAudio && !std::filesystem::remove(path, ec) && ec && events.notice)
            events.notice("cannot remove " + path + ": " + ec.message());
        const auto fresh =
            std::count(outcomes.begin(), outcomes.end(), archive::AddOutcome::NewFrame);
        report.lines += static_cast<std::int64_t>(lines.size());
        report.newFrames += fresh;
        ++report.heard;
        ++progress.heard;
        ++progress.done;
        progress.frames += fresh;
        if (events.filed)
            events.filed(describe(p.obs) + ": " + std::to_string(lines.size()) + " lines, " +
                         std::to_string(fresh) + " new frames");
        tell();
        return true;
    };
    const auto fileFinished = [&] {
        while (std::optional<HearingDone> d = pool.takeDone())
            if (!file(std::move(*d)))
                return false;
        return true;
    };

    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (stopping())
            return report;
        Pending& p = pending[i];
        if (p.obs.audio.isEmpty()) {
            const archive::ArchiveError e = archive.fileObservation(
                recordOf(p.obs, "", archive::ObservationState::NoAudioYet), stationOf(p.obs), {});
            if (e.failed()) {
                report.failure = e.failure();
                return report;
            }
            unfinished(p.obs);
            ++report.noAudioYet;
            ++progress.done;
            if (events.filed)
                events.filed(describe(p.obs) + ": no audio yet, tried again on the next run");
            tell();
            continue;
        }
        // No more fetched and waiting than there are hearings at once: each observation is
        // filed as soon as it is heard, before the next download begins.
        while (pool.outstanding() >= static_cast<std::size_t>(std::max(1, settings.jobs))) {
            std::optional<HearingDone> d = pool.waitDone(settings.cancel);
            if ((d && !file(std::move(*d))) || stopping())
                return report;
        }
        const CachedAudio audio = fetchAudio(http, p.obs.id, p.obs.audio, settings.cacheFolder);
        if (audio.cancelled) {
            report.stopped = true;
            return report;
        }
        if (audio.failure.failed()) {
            problem(p.obs,
                    describe(p.obs) + ": cannot fetch its audio: " + audio.failure.message());
            tell();
        } else {
            p.audioName = std::filesystem::path(audio.path).filename().string();
            ++progress.fetched;
            tell();
            pool.add({i, audio.path});
        }
        if (!fileFinished())
            return report;
    }
    while (std::optional<HearingDone> d = pool.waitDone(settings.cancel))
        if (!file(std::move(*d)))
            return report;
    if (stopping())
        return report;
    if (!report.listIncomplete) {
        const auto span =
            settledAfter(settled, read, settledEnd(oldestUnfinished, archive::nowUtcMs()));
        if (const archive::ArchiveError e = archive.setSettledSpan(listName, span); e.failed())
            report.failure = e.failure();
    }
    return report;
}

} // namespace kestavo::satnogs
