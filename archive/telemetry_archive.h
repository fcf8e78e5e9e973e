// The telemetry archive: every heard line once, with the times and sources it was heard
// from, in an SQLite file that the window and the command lines may write at the same time.
// Nothing here throws; every failure is an ArchiveError whose message names the file.
#pragma once

#include "archive/archive_error.h"
#include "archive/archive_records.h"
#include "archive/observation_records.h"
#include "archive/submission_records.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestavo::archive {

/// How long a write waits for another program's write to end before it reports the archive
/// locked (milliseconds): several times the longest write either of them makes (a batch of a
/// recording's lines takes well under a second).
inline constexpr int kDefaultBusyTimeoutMs = 5000;

/// Two receptions of the same kind and text at most this far apart (milliseconds) are one
/// frame: the capture clock and a pass recording's start time agree to within a second or
/// two, and the beacon needs longer than this to send any one line, so two sendings of the
/// same text are always further apart.
inline constexpr std::int64_t kSameFrameWindowMs = 5000;

/// The page size of a new archive (bytes): a channel over all time is read in a quarter of
/// the reads that SQLite's default of 4 KiB would take.
inline constexpr int kArchivePageBytes = 16384;

/// How an archive is opened.
struct OpenOptions {
    /// Only to read: the file must exist and is neither created nor brought up to date.
    bool readOnly = false;
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
    /// The most pages (kArchivePageBytes each) the file may grow to; 0 for no limit beyond the
    /// disk's.
    std::int64_t maxPages = 0;
};

/// The frames asked for: one kind or all, between two UTC times (inclusive).
struct FrameQuery {
    std::optional<FrameKind> kind;
    std::int64_t fromMs = std::numeric_limits<std::int64_t>::min();
    std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
};

/// An open archive file. One object per thread; several objects, in one process or many,
/// may use the same file at once.
class TelemetryArchive {
public:
    /// Opens the archive at `path`, creating it and its folder on first use, and brings an
    /// older file up to the current schema. Null with `error` set when that fails (a damaged
    /// or foreign file, no access, locked beyond the busy timeout, a newer version).
    static std::unique_ptr<TelemetryArchive> open(const std::string& path, ArchiveError& error,
                                                  const OpenOptions& options = {});
    ~TelemetryArchive();
    TelemetryArchive(const TelemetryArchive&) = delete;
    TelemetryArchive& operator=(const TelemetryArchive&) = delete;

    /// The file's path as given to open().
    const std::string& path() const;

    /// Stores lines in one transaction: each frame once (the same kind and text within
    /// kSameFrameWindowMs of a stored one adds only a reception, or nothing when that source
    /// already reported it at that time). On failure nothing of the batch is stored.
    /// `outcomes`, when given, receives what became of each line.
    ArchiveError add(std::span<const LineInput> lines, std::vector<AddOutcome>* outcomes = nullptr);

    /// Stores one line in a transaction of its own.
    ArchiveError add(const LineInput& line, AddOutcome* outcome = nullptr);

    /// Calls `visit` for each frame the query selects, in order of time (kinds in order
    /// within one millisecond), until it returns false. One consistent reading of the file.
    ArchiveError visitFrames(const FrameQuery& query,
                             const std::function<bool(const StoredFrame&)>& visit) const;

    /// The frames a query selects, in order of time, appended to `out`.
    ArchiveError frames(const FrameQuery& query, std::vector<StoredFrame>& out) const;

    /// The latest frame of each kind that has one, in kind order, appended to `out`.
    ArchiveError latestFrames(std::vector<StoredFrame>& out) const;

    /// Every value of one channel (0 to 28) between two UTC times (inclusive), in order of
    /// time, appended to `out`; frames whose field did not convert are passed over. Reads
    /// only the times and the values.
    ArchiveError channelSeries(int channel, std::int64_t fromMs, std::int64_t toMs,
                               std::vector<ChannelPoint>& out) const;

    /// The receptions of a stored frame, in order of time, appended to `out`.
    ArchiveError receptions(const FrameKey& key, std::vector<Reception>& out) const;

    /// Files a SatNOGS observation in one transaction: the observation as given (replacing
    /// what was kept of it), its station when given, and each of `lines` as add() stores
    /// them, from the observation's own source (observationSourceName()) whatever their
    /// source fields say. On failure nothing of it is stored.
    ArchiveError fileObservation(const ObservationRecord& observation,
                                 const std::optional<StationRecord>& station,
                                 std::span<const LineInput> lines,
                                 std::vector<AddOutcome>* outcomes = nullptr);

    /// What is kept of an observation; empty when nothing is.
    ArchiveError observation(std::int64_t id, std::optional<ObservationRecord>& out) const;

    /// A station as last filed; empty when it never was.
    ArchiveError station(std::int64_t id, std::optional<StationRecord>& out) const;

    /// The frames heard in an observation, one per reception, in order of reception time,
    /// appended to `out`.
    ArchiveError observationFrames(std::int64_t id, std::vector<FrameKey>& out) const;

    /// How far back an observation list is settled; empty when nothing of it is. `list` names
    /// the list (its address without its time bounds).
    ArchiveError settledSpan(const std::string& list, std::optional<SettledSpan>& out) const;

    /// Keeps how far back a list is settled, replacing what was kept; none forgets it.
    ArchiveError setSettledSpan(const std::string& list, const std::optional<SettledSpan>& span);

    /// The frames to send to a database, in order of the time they were heard, appended to
    /// `out`: each frame with a reception of the operator's own station (live, a recording,
    /// typed) of a known time in the query's span, not yet answered by that database (sent or
    /// refused), and never heard in a SatNOGS observation. `skips`, when given, counts the
    /// frames otherwise due that were passed over, and why.
    ArchiveError framesToSubmit(const SubmitQuery& query, std::vector<FrameToSubmit>& out,
                                SubmitSkips* skips = nullptr) const;

    /// Keeps a database's answer to a frame sent, replacing an earlier one for that database.
    ArchiveError recordSubmission(const SubmissionRecord& record);

    /// Every submission kept, in order of the time sent, appended to `out`.
    ArchiveError submissions(std::vector<SubmissionRecord>& out) const;

    /// How many frames and receptions the archive holds.
    ArchiveError counts(std::int64_t& frames, std::int64_t& receptions) const;

    struct State;

private:
    explicit TelemetryArchive(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

} // namespace kestavo::archive
