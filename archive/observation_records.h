// What the archive keeps of SatNOGS observations: which were heard (and when), which had no
// audio yet, the stations that recorded them, and how far back each list is settled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestavo::archive {

/// What became of an observation. The numbers are stored in the archive and never change.
enum class ObservationState : std::uint8_t {
    Heard = 1,      ///< its audio was heard and its lines filed
    NoAudioYet = 2, ///< the Network had no audio for it yet: to be tried again
};

/// A ground station as the Network describes it.
struct StationRecord {
    std::int64_t id = 0;
    std::string name;
    std::optional<double> lat; ///< degrees north
    std::optional<double> lng; ///< degrees east
    std::optional<double> alt; ///< metres
};

/// One SatNOGS observation.
struct ObservationRecord {
    std::int64_t id = 0;
    std::int64_t startMs = 0; ///< UTC milliseconds
    std::int64_t endMs = 0;
    std::optional<std::int64_t> stationId; ///< none when the station was deleted
    std::string audioName;                 ///< the audio file's name; empty when none yet
    std::optional<std::int64_t> heardMs;   ///< when it was heard (UTC milliseconds)
    ObservationState state = ObservationState::NoAudioYet;
};

/// A stretch of an observation list that is settled: every observation it holds starting at
/// or after `fromMs` and before `toMs` (UTC milliseconds) is heard, so a fetch reading the
/// list newest first may stop once it reaches observations older than `toMs`.
struct SettledSpan {
    std::optional<std::int64_t> fromMs; ///< none: from the list's beginning
    std::int64_t toMs = 0;

    bool operator==(const SettledSpan&) const = default;
};

/// The source name of the lines heard in an observation: "observation <id> at station
/// <station id>", or "observation <id>" when its station is unknown.
std::string observationSourceName(const ObservationRecord& observation);

} // namespace kestavo::archive
