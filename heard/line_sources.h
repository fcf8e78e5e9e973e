// Archive lines for what was heard, with the time and source each came from: a recording's
// line at its start plus its offset, a live line at the capture clock's time. The window and
// kestavo_listen --store both file heard lines through HeardSource.
#pragma once

#include "archive/archive_records.h"
#include "audio/listener.h"
#include "base/failure.h"
#include "heard/recording_time.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestavo::heard {

/// A line heard `offsetSeconds` into a recording named `fileName` that started at `start`.
archive::LineInput recordingLine(std::string text, std::vector<float> confidence,
                                 double offsetSeconds, const RecordingStart& start,
                                 const std::string& fileName);

/// A line heard live from `input`, its first character sent at `utcMs` by the capture clock.
archive::LineInput liveLine(std::string text, std::vector<float> confidence, std::int64_t utcMs,
                            const std::string& input);

/// Where heard lines came from: a recording (its start time, each line at its offset into
/// it) or a live input (the clock when its first sample came, plus each line's offset).
class HeardSource {
public:
    /// The recording at `path`, started when its SatNOGS name or its metadata say, else at
    /// `given`, else at its modification time less its length (approximate). Empty, with
    /// `failure` set, when the file cannot be read.
    static std::optional<HeardSource>
    recording(const std::string& path, std::optional<std::int64_t> given, Failure& failure);

    /// The live input named `inputName`, whose first sample came at `startUtcMs`.
    static HeardSource live(std::int64_t startUtcMs, std::string inputName);

    /// When a line heard from this source was sent (UTC milliseconds): the source's start
    /// plus the line's offset into it, to the millisecond.
    std::int64_t timeOf(const audio::HeardLine& heard) const;
    /// The archive line of a line heard from this source.
    archive::LineInput line(const audio::HeardLine& heard) const;
    /// The archive lines of lines heard from this source, in their order.
    std::vector<archive::LineInput> lines(std::span<const audio::HeardLine> heard) const;

private:
    HeardSource(archive::SourceKind kind, RecordingStart start, std::string name);

    archive::SourceKind kind_;
    RecordingStart start_; // a recording's, or the live input's first sample
    std::string name_;     // the recording's file name, or the input's name
};

} // namespace kestavo::heard
