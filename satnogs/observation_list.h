// The Network's observation list: the request for one satellite's CW observations, the
// observations read from a page of it, and the link to the next page.
#pragma once

#include "base/failure.h"

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestavo::satnogs {

/// The largest NORAD catalogue number taken: five digits today, room for the nine the
/// catalogue is moving to.
inline constexpr int kMaxNorad = 999'999'999;

/// The observations asked for: one satellite's CW observations, narrowed by start time,
/// station and status.
struct ListFilter {
    int noradId = 0;
    std::optional<std::int64_t> sinceMs; ///< start at or after (UTC milliseconds)
    std::optional<std::int64_t> untilMs; ///< start before
    std::optional<std::int64_t> station;
    std::string status; ///< good, bad, unknown, failed or future; empty for any
};

/// One observation as the list describes it.
struct NetworkObservation {
    std::int64_t id = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    int noradId = 0;
    std::optional<std::int64_t> station; ///< none when the station was deleted
    std::string stationName;
    std::optional<double> stationLat, stationLng, stationAlt;
    /// The audio: the payload link, else the archive link of an archived observation;
    /// empty while there is none.
    QUrl audio;
};

/// The first page's address: <network>/api/observations/ with the filter as its query.
QUrl listUrl(const QUrl& network, const ListFilter& filter);

/// The observations could not be listed, and why: "cannot list the observations: <why>".
Failure listFailure(std::string why);

/// The observations of one page (a JSON array), in its order, into `out`. A failure ("cannot
/// list" the observations, `out` left empty) when the page is no such array or an item lacks
/// an id, a start or an end, or when an item is of another satellite than `noradId` (the
/// filter was not applied).
Failure readPage(const QByteArray& json, int noradId, std::vector<NetworkObservation>& out);

/// The rel="next" link of a Link header, resolved against the page's address; empty when
/// there is none.
std::optional<QUrl> nextLink(const QByteArray& linkHeader, const QUrl& pageUrl);

/// Whether a list's next page is read: there is one, it was not read before (`visited`), and
/// it lies on `root`'s scheme, host and port, where the key belongs. A next page elsewhere is
/// not read: `problem` (when given) is told and `incomplete` set.
bool followNext(const std::optional<QUrl>& next, const QUrl& root, const std::set<QString>& visited,
                const std::function<void(const std::string&)>& problem, bool& incomplete);

/// Whether `url` is on the same scheme, host and port as `network`: only such links are
/// followed, and only such requests carry the Network key.
bool sameOrigin(const QUrl& url, const QUrl& network);

} // namespace kestavo::satnogs
