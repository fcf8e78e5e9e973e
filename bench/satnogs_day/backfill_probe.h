// A backfill of many days' observations through the stand-in's cursor pagination: the list
// requests kestavo_satnogs fetch makes, and how it keeps them within the Network's hourly
// rate. The run is stopped once the client says it waits for the hour to pass.
#pragma once

#include "bench/satnogs_day/standin_session.h"

#include <QString>

namespace kestavo::bench {

struct BackfillFigures {
    int observations = 0;   ///< loaded into the stand-in
    int pages = 0;          ///< pages the whole list takes
    int requests = 0;       ///< list requests the client made before it stopped or waited
    int refused = 0;        ///< of those, answered other than 200 (a 429 among them)
    int mostInAnyHour = 0;  ///< the most of them within any hour
    double spanSeconds = 0; ///< from the first of them to the last
    int waitSeconds = -1;   ///< the wait the client announced; -1 when it never waited
    bool finished = false;  ///< the run ended on its own (the list fitted the hour)
    int status = -1;        ///< its exit status, when it finished
    QString error;          ///< why the probe could not be made
};

/// Loads `days` x `perDay` observations of `minutes` without audio, runs `program` fetch on them
/// (key-less, as most stations run it), and counts the list requests the stand-in received.
BackfillFigures probeBackfill(StandinSession& standin, const QString& program, int days, int perDay,
                              int minutes, const QString& workFolder);

} // namespace kestavo::bench
