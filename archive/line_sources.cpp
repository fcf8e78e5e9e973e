#include "archive/line_sources.h"

#include <cmath>

namespace kestavo::archive {

LineInput recordingLine(std::string text, std::vector<float> confidence, double offsetSeconds,
                        const RecordingStart& start, const std::string& fileName) {
    LineInput line;
    line.text = std::move(text);
    line.confidence = std::move(confidence);
    const auto offsetMs = static_cast<std::int64_t>(std::llround(offsetSeconds * 1000));
    line.timeMs = start.utcMs + offsetMs;
    line.approximate = start.approximate;
    line.source = SourceKind::Recording;
    line.sourceName = fileName;
    line.offsetMs = offsetMs;
    return line;
}

LineInput liveLine(std::string text, std::vector<float> confidence, std::int64_t utcMs,
                   const std::string& input) {
    LineInput line;
    line.text = std::move(text);
    line.confidence = std::move(confidence);
    line.timeMs = utcMs;
    line.source = SourceKind::Live;
    line.sourceName = input;
    return line;
}

} // namespace kestavo::archive
