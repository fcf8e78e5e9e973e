// Stopping a fetch from another thread: each report the run makes first checks the stop, and
// a stop seen unwinds the run from there, between two observations' filings.
#include "satnogs/fetch_stop.h"

#include <cstdlib>

namespace kestavo::satnogs {

namespace {

// Thrown from a report once the stop is set; caught by fetchUntilStopped() alone.
struct Stopped {};

} // namespace

QUrl networkRootFromEnvironment() {
    const char* text = std::getenv("KESTAVO_SATNOGS_NETWORK");
    const QUrl url(QString::fromUtf8(text ? text : ""));
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
        !url.host().isEmpty())
        return url;
    return QUrl(QString::fromLatin1(kDefaultNetworkRoot));
}

QByteArray networkKeyFromEnvironment() {
    const char* key = std::getenv("SATNOGS_NETWORK_TOKEN");
    return QByteArray(key ? key : "").trimmed();
}

StoppableFetch fetchUntilStopped(const FetchSettings& settings, archive::TelemetryArchive& archive,
                                 const FetchEvents& events, const std::atomic<bool>& stop) {
    StoppableFetch out;
    const auto check = [&stop] {
        if (stop)
            throw Stopped{};
    };
    FetchEvents checked;
    checked.notice = [&](const std::string& text) {
        check();
        if (events.notice)
            events.notice(text);
    };
    checked.problem = [&](const std::string& text) {
        if (events.problem)
            events.problem(text);
        check();
    };
    checked.filed = [&](const std::string& text) {
        if (events.filed)
            events.filed(text);
        check();
    };
    checked.progress = [&](const FetchProgress& p) {
        out.progress = p;
        if (events.progress)
            events.progress(p);
        check();
    };
    try {
        check();
        out.report = fetchObservations(settings, archive, checked);
    } catch (const Stopped&) {
        out.stopped = true;
    }
    return out;
}

} // namespace kestavo::satnogs
