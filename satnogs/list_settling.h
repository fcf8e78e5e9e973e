// How far back an observation list is settled, so that a fetch reads only the part of the list
// that may still hold something to hear: the list is read newest first, and a run may stop
// once it reaches observations older than the settled span's end. A span ends no later than
// the oldest observation a run left unfinished (no audio yet, or to be fetched or heard again)
// and than kSettlingMs before the run, while the list's entries may still change.
#pragma once

#include "archive/observation_records.h"
#include "satnogs/observation_list.h"

#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>

namespace kestavo::satnogs {

/// How long after its start an observation's entry in the list may still change
/// (milliseconds): its audio is uploaded after the pass, hours later from a station that was
/// offline, and its status is set when it is vetted. A day.
inline constexpr std::int64_t kSettlingMs = 24 * 3'600'000;

/// The name a list's settled span is kept under: its first page's address without the time
/// bounds (the Network, the satellite, the mode, the station and the status).
std::string settledListName(const QUrl& network, const ListFilter& filter);

/// The start below which a run over `filter` may stop reading the list, given the span kept:
/// its end, when the span reaches back as far as the run's --since (or to the list's
/// beginning); else none, and the whole list is read.
std::optional<std::int64_t> stopBelow(const std::optional<archive::SettledSpan>& kept,
                                      const ListFilter& filter);

/// The stretch of the list a run read through: every observation starting at or after
/// `fromMs` (none: from the list's beginning) and before `toMs` (none: to its newest).
struct ReadSpan {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
};

/// Where the settled part of a stretch read ends: before the oldest observation left
/// unfinished (none when there was none) and kSettlingMs before `nowMs`.
std::int64_t settledEnd(std::optional<std::int64_t> oldestUnfinishedMs, std::int64_t nowMs);

/// The span settled after a run that read `read` through and found every observation in it
/// heard before `doneBeforeMs` (settledEnd()), joined with what was kept where the two
/// meet; none when nothing is settled.
std::optional<archive::SettledSpan> settledAfter(const std::optional<archive::SettledSpan>& kept,
                                                 const ReadSpan& read, std::int64_t doneBeforeMs);

} // namespace kestavo::satnogs
