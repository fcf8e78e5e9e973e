// A fetch that another thread can stop, for the window: the same run as kestavo_satnogs
// fetch, with the Network's root and key taken from the environment.
#pragma once

#include "satnogs/fetch_run.h"

#include <QUrl>
#include <atomic>

namespace kestavo::satnogs {

/// The Network's root when nothing else is set.
inline constexpr const char* kDefaultNetworkRoot = "https://network.satnogs.org";

/// The Network's root from the environment variable KESTAVO_SATNOGS_NETWORK when it holds a
/// service's root (serviceRoot(), as --network takes it), otherwise kDefaultNetworkRoot.
QUrl networkRootFromEnvironment();

/// The Network API key from SATNOGS_NETWORK_TOKEN (blanks around it dropped); empty for none.
QByteArray networkKeyFromEnvironment();

/// What a stoppable fetch did.
struct StoppableFetch {
    /// As fetchObservations() gives it; stopped (report.stopped) when `stop` was seen before
    /// the run's end, with its counts so far.
    FetchReport report;
    FetchProgress progress; ///< the last progress told, stopped or not
};

/// Runs fetchObservations() until its end or until `stop` is set, which ends it within about
/// a second whatever it is doing (FetchSettings::cancel): a download, a stall, a pause before
/// trying again, a throttle's wait or a hearing under way is given up. An observation is
/// filed whole with its lines or not at all, so nothing is half-filed, and what is left is
/// taken up by the next run.
StoppableFetch fetchUntilStopped(const FetchSettings& settings, archive::TelemetryArchive& archive,
                                 const FetchEvents& events, const std::atomic<bool>& stop);

} // namespace kestavo::satnogs
