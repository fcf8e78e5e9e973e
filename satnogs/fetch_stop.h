// A fetch that another thread can stop, for the window: the same run as kestavo_satnogs
// fetch, with the Network's root and key taken from the environment.
#pragma once

#include "satnogs/fetch_run.h"

#include <QUrl>
#include <atomic>

namespace kestavo::satnogs {

/// The Network's root when nothing else is set.
inline constexpr const char* kDefaultNetworkRoot = "https://network.satnogs.org";

/// The Network's root from the environment variable KESTAVO_SATNOGS_NETWORK when it holds an
/// http or https address with a host, otherwise kDefaultNetworkRoot.
QUrl networkRootFromEnvironment();

/// The Network API key from SATNOGS_NETWORK_TOKEN (blanks around it dropped); empty for none.
QByteArray networkKeyFromEnvironment();

/// What a stoppable fetch did.
struct StoppableFetch {
    FetchReport report;     ///< as fetchObservations() gives it; counts only when not stopped
    FetchProgress progress; ///< the last progress told, stopped or not
    bool stopped = false;   ///< `stop` was seen before the run's end
};

/// Runs fetchObservations() until its end or until `stop` is set. A stop is taken at the
/// run's next report (a page listed, an observation fetched or filed, a wait about to
/// begin): an observation is filed whole with its lines before it is seen, so nothing is
/// half-filed, and what is left is taken up by the next run. A download or a wait under way
/// ends first.
StoppableFetch fetchUntilStopped(const FetchSettings& settings, archive::TelemetryArchive& archive,
                                 const FetchEvents& events, const std::atomic<bool>& stop);

} // namespace kestavo::satnogs
