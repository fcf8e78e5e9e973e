// A fetch of one satellite's CW observations from SatNOGS Network: the list read page by
// page, each observation not yet heard downloaded and heard, and its lines filed in the
// archive with the observation and its station. An observation is filed in one transaction
// with its lines, so a run stopped at any point loses nothing heard and files nothing twice;
// the next run takes up what is left. An observation's cached audio is removed once it is
// filed (unless asked to be kept), and downloads left by a killed run once they are stale.
// A cancel flag stops a run within about a second whatever it is doing: a download, a wait
// or a hearing under way is given up, and what was filed before stays filed.
#pragma once

#include "archive/telemetry_archive.h"
#include "base/failure.h"
#include "satnogs/http_client.h"
#include "satnogs/observation_list.h"

#include <QByteArray>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kestavo::satnogs {

struct FetchSettings {
    QUrl network; ///< the Network's root, e.g. https://network.satnogs.org
    ListFilter filter;
    QByteArray key;          ///< the Network API key; empty for none
    int jobs = 1;            ///< observations heard at once
    std::string cacheFolder; ///< where the audio is kept
    /// Keep each observation's audio in the cache once heard; otherwise it is removed as soon
    /// as the observation is filed with its lines.
    bool keepAudio = false;
    /// Read the whole list again, as if no run had settled any of it.
    bool relist = false;
    int stallTimeoutMs = kDefaultStallTimeoutMs;
    /// When given and set (from another thread), the run stops: the request or wait under
    /// way is given up, a hearing under way dropped (its audio stays cached, to be heard by
    /// the next run), and the list is not settled. Must outlive the run.
    const std::atomic<bool>* cancel = nullptr;
};

/// How far a fetch has come.
struct FetchProgress {
    int listed = 0;
    int toHear = 0; ///< listed and not heard before
    int fetched = 0;
    int heard = 0;
    int done = 0;            ///< of toHear: heard, without audio yet, or failed
    std::int64_t frames = 0; ///< new frames filed
    double secondsLeft = -1; ///< -1 until there is a measure
};

/// What a fetch did.
struct FetchReport {
    int listed = 0;
    int alreadyHeard = 0;
    int heard = 0;
    int noAudioYet = 0;
    int failed = 0; ///< left to be fetched or heard again on the next run
    std::int64_t lines = 0;
    std::int64_t newFrames = 0;
    bool listIncomplete = false; ///< a next page was not followed
    bool stopped = false;        ///< the cancel flag ended the run early; the counts so far
    /// Why the fetch stopped: a page of the list could not be read ("cannot list" the
    /// observations), or the archive could not be read or written (its message whole); none
    /// when it ran to its end.
    Failure failure;
};

struct FetchEvents {
    NoticeSink notice;                               ///< waits and retries
    std::function<void(const std::string&)> problem; ///< an observation left for next time
    std::function<void(const std::string&)> filed;   ///< an observation done, one line
    std::function<void(const FetchProgress&)> progress;
};

FetchReport fetchObservations(const FetchSettings& settings, archive::TelemetryArchive& archive,
                              const FetchEvents& events);

} // namespace kestavo::satnogs
