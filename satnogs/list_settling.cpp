// The settled span of an observation list: where a run may stop reading, and what it settled.
#include "satnogs/list_settling.h"

#include <algorithm>
#include <limits>

namespace kestavo::satnogs {

namespace {

constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();

std::int64_t orEarliest(const std::optional<std::int64_t>& ms) {
    return ms.value_or(kEarliest);
}

} // namespace

std::string settledListName(const QUrl& network, const ListFilter& filter) {
    ListFilter unbounded = filter;
    unbounded.sinceMs.reset();
    unbounded.untilMs.reset();
    return listUrl(network, unbounded).toString(QUrl::FullyEncoded).toStdString();
}

std::optional<std::int64_t> stopBelow(const std::optional<archive::SettledSpan>& kept,
                                      const ListFilter& filter) {
    if (!kept || orEarliest(kept->fromMs) > orEarliest(filter.sinceMs))
        return std::nullopt;
    return kept->toMs;
}

std::int64_t settledEnd(std::optional<std::int64_t> oldestUnfinishedMs, std::int64_t nowMs) {
    return std::min(oldestUnfinishedMs.value_or(std::numeric_limits<std::int64_t>::max()),
                    nowMs - kSettlingMs);
}

std::optional<archive::SettledSpan> settledAfter(const std::optional<archive::SettledSpan>& kept,
                                                 const ReadSpan& read, std::int64_t doneBeforeMs) {
    const std::int64_t from = orEarliest(read.fromMs);
    const std::int64_t end = read.toMs ? std::min(doneBeforeMs, *read.toMs) : doneBeforeMs;
    std::optional<archive::SettledSpan> span;
    if (end > from)
        span = archive::SettledSpan{read.fromMs, end};
    if (!kept)
        return span;
    const std::int64_t keptFrom = orEarliest(kept->fromMs);
    // What was kept below the stretch read, up to where that stretch begins, and never
    // beyond an observation this run found unfinished.
    const std::int64_t keptBelowEnd = std::min({kept->toMs, from, doneBeforeMs});
    if (keptFrom < keptBelowEnd) {
        if (!span)
            return archive::SettledSpan{kept->fromMs, keptBelowEnd};
        if (kept->toMs >= from)
            span->fromMs = kept->fromMs;
    }
    // What was kept above the stretch read (a run bounded by --until), when the stretch is
    // settled to its top.
    if (span && read.toMs && end == *read.toMs && keptFrom <= end && kept->toMs > end)
        span->toMs = kept->toMs;
    return span;
}

} // namespace kestavo::satnogs
