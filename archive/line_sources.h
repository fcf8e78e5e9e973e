// Archive lines for what was heard, with the time and source each came from: a recording's
// line at its start plus its offset, a live line at the capture clock's time.
#pragma once

#include "archive/archive_records.h"
#include "archive/recording_time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestavo::archive {

/// A line heard `offsetSeconds` into a recording named `fileName` that started at `start`.
LineInput recordingLine(std::string text, std::vector<float> confidence, double offsetSeconds,
                        const RecordingStart& start, const std::string& fileName);

/// A line heard live from `input`, its first character sent at `utcMs` by the capture clock.
LineInput liveLine(std::string text, std::vector<float> confidence, std::int64_t utcMs,
                   const std::string& input);

} // namespace kestavo::archive
