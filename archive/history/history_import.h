// Reading a telemetry CSV (kestavo_decode's, the window's export, kestavo_history's) with a
// time column into lines for the archive.
#pragma once

#include "archive/archive_records.h"
#include "base/failure.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestavo {

/// Reads CSV text whose header names at least time, kind, frame, channel and value (display,
/// text and approximate are used when present). The rows of one frame (same time, kind and frame)
/// become one line: its text when the CSV has it, otherwise its values. AS1 rows become text lines
/// (their text or display). Each line is marked as imported from `sourceName`. A failure
/// ("cannot import SOURCENAME") when the text cannot be read, its reason saying why ("line 4:
/// 'x' is not a UTC time").
Failure readTelemetryCsv(std::string_view csv, const std::string& sourceName,
                         std::vector<archive::LineInput>& lines);

} // namespace kestavo
