// A day of observations fetched by the real kestavo_satnogs fetch from the stand-in into a
// fresh archive, timed from outside, with its parts measured alone on the same recordings:
// the downloads and their checks one after another, the hearing `jobs` at a time.
#pragma once

#include "bench/satnogs_day/pass_recordings.h"
#include "bench/satnogs_day/standin_session.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kestavo::bench {

struct DayFigures {
    double wallSeconds = 0;   ///< the fetch, from start to exit
    double listedAt = 0;      ///< seconds from its start to its first audio request
    int listRequests = 0;     ///< list pages it asked for
    int audioRequests = 0;    ///< audio downloads it asked for
    double downloadAlone = 0; ///< seconds to download every recording once, one after another
    /// Seconds to check every recording as the fetch checks each download (read whole), one
    /// after another as its main thread does.
    double checkAlone = 0;
    double hearingAlone = 0; ///< seconds to hear every recording, `jobs` at a time
    std::int64_t linesHeardAlone = 0;
    int status = -1; ///< the fetch's exit status
    QString summary; ///< its last line of output
    // What it said it did, from that line.
    int listed = 0, heard = 0;
    std::int64_t lines = 0, newFrames = 0;
    // What the archive holds afterwards.
    std::int64_t framesKept = 0;
    std::int64_t sentFound = 0;    ///< of distinctSent, those the archive holds as sent
    std::int64_t linesSent = 0;    ///< lines the beacon sent
    std::int64_t distinctSent = 0; ///< distinct lines sent that the archive would keep
    QString error;                 ///< why the day could not be run
};

/// Serves `passes` (observations 1, 2, ... of one day) on `standin`, runs `program` fetch
/// with `jobs` hearings at once into a new archive in `workFolder`, and measures.
DayFigures runDay(StandinSession& standin, const QString& program,
                  const std::vector<PassRecording>& passes, int minutes, int jobs,
                  const QString& workFolder);

} // namespace kestavo::bench
