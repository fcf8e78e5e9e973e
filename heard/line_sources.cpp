/*
 * Turns heard lines into archive lines that carry a UTC time and a source. A HeardSource holds the
 * source's start and name, made by recording() or live(); line() then picks the builder for its
 * kind, and lines() does so for a whole batch. Times are whole milliseconds, the start plus the
 * line's rounded offset.
 */
#include "heard/line_sources.h"

#include <cmath>

namespace kestavo::heard {

archive::LineInput recordingLine(std::string text, std::vector<float> confidence,
                                 double offsetSeconds, const RecordingStart& start,
                                 const std::string& fileName) {
    archive::LineInput line;
    line.text = std::move(text);
    line.confidence = std::move(confidence);
    // Rounded once and used for both fields, so timeMs less offsetMs is exactly the recording's
    // start. An offset of 2.5 seconds gives 2500.
    const auto offsetMs = static_cast<std::int64_t>(std::llround(offsetSeconds * 1000));
    line.timeMs = start.utcMs + offsetMs;
    line.approximate = start.approximate;
    line.source = archive::SourceKind::Recording;
    line.sourceName = fileName;
    line.offsetMs = offsetMs;
    return line;
}

// The time arrives complete, with the offset already added. Unlike a recording's line, this one
// sets neither offsetMs nor approximate and leaves them at their defaults.
archive::LineInput liveLine(std::string text, std::vector<float> confidence, std::int64_t utcMs,
                            const std::string& input) {
    archive::LineInput line;
    line.text = std::move(text);
    line.confidence = std::move(confidence);
    line.timeMs = utcMs;
    line.source = archive::SourceKind::Live;
    line.sourceName = input;
    return line;
}

HeardSource::HeardSource(archive::SourceKind kind, RecordingStart start, std::string name)
    : kind_(kind), start_(start), name_(std::move(name)) {}

std::optional<HeardSource> HeardSource::recording(const std::string& path,
                                                  std::optional<std::int64_t> given,
                                                  Failure& failure) {
    // On failure recordingStart has already filled `failure`. In the name below, a path without a
    // slash is kept whole, because npos plus 1 wraps to 0.
    const std::optional<RecordingStart> start = recordingStart(path, given, failure);
    if (!start)
        return std::nullopt;
    // The file's own name, so that the same recording read from another folder is known.
    return HeardSource(archive::SourceKind::Recording, *start,
                       path.substr(path.find_last_of('/') + 1));
}

HeardSource HeardSource::live(std::int64_t startUtcMs, std::string inputName) {
    return HeardSource(archive::SourceKind::Live, {startUtcMs, StartFrom::Given, false},
                       std::move(inputName));
}

// Rounds just as recordingLine does, so for a recording this equals the timeMs of the archived
// line.
std::int64_t HeardSource::timeOf(const audio::HeardLine& heard) const {
    return start_.utcMs + std::llround(heard.startSeconds * 1000.0);
}

archive::LineInput HeardSource::line(const audio::HeardLine& heard) const {
    if (kind_ == archive::SourceKind::Recording)
        return recordingLine(heard.text, heard.confidence, heard.startSeconds, start_, name_);
    return liveLine(heard.text, heard.confidence, timeOf(heard), name_);
}

// Gives exactly one archive line per heard line, so an empty span gives an empty vector. The heard
// lines are copied and stay usable by the caller.
std::vector<archive::LineInput> HeardSource::lines(std::span<const audio::HeardLine> heard) const {
    std::vector<archive::LineInput> out;
    out.reserve(heard.size());
    for (const audio::HeardLine& h : heard)
        out.push_back(line(h));
    return out;
}

} // namespace kestavo::heard
