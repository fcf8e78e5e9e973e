// Stopping a fetch from another thread: the stop is the run's cancel flag, which its requests,
// waits and hearings watch.
#include "satnogs/fetch_stop.h"

#include "satnogs/service_url.h"

#include <cstdlib>

namespace kestavo::satnogs {

QUrl networkRootFromEnvironment() {
    const char* text = std::getenv("KESTAVO_SATNOGS_NETWORK");
    return serviceRoot(QString::fromUtf8(text ? text : ""))
        .value_or(QUrl(QString::fromLatin1(kDefaultNetworkRoot)));
}

QByteArray networkKeyFromEnvironment() {
    const char* key = std::getenv("SATNOGS_NETWORK_TOKEN");
    return QByteArray(key ? key : "").trimmed();
}

StoppableFetch fetchUntilStopped(const FetchSettings& settings, archive::TelemetryArchive& archive,
                                 const FetchEvents& events, const std::atomic<bool>& stop) {
    StoppableFetch out;
    FetchSettings stoppable = settings;
    stoppable.cancel = &stop;
    FetchEvents watched = events;
    watched.progress = [&](const FetchProgress& p) {
        out.progress = p;
        if (events.progress)
            events.progress(p);
    };
    out.report = fetchObservations(stoppable, archive, watched);
    return out;
}

} // namespace kestavo::satnogs
