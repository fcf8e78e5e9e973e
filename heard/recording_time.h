// When a recording started, for the times of the lines heard in it: from a SatNOGS file
// name, the file's own metadata, a time the operator gives, or the file's modification time
// less its length (then only approximate).
#pragma once

#include "base/failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestavo::heard {

/// Where a recording's start time came from, most trusted first.
enum class StartFrom { SatnogsName, Metadata, Given, FileTime };

/// A recording's start, in UTC milliseconds.
struct RecordingStart {
    std::int64_t utcMs = 0;
    StartFrom from = StartFrom::FileTime;
    /// True for a time from the file's modification time: off by whatever happened to the
    /// file after it was written (a copy, a download).
    bool approximate = false;
};

/// The start of a SatNOGS observation's audio from its file name,
/// "satnogs_<observation id>_<YYYY-MM-DDTHH-MM-SS>.<extension>" (UTC, as the network names
/// them); the folder part of a path is ignored. Empty for any other name.
std::optional<std::int64_t> satnogsNameStart(std::string_view path);

/// The start a recording's metadata states: a WAV's bext origination date and time, else a
/// DATE comment holding a date and a time (ISO 8601; without an offset it is read as UTC,
/// as is the bext time). Empty when neither gives one.
std::optional<std::int64_t> metadataStart(const std::string& originationDate,
                                          const std::string& originationTime,
                                          const std::string& dateComment);

/// The start of a recording: from its SatNOGS name, else its metadata, else `given`, else
/// its modification time less its length (approximate). Empty, with `failure` set ("cannot
/// read PATH"), only when the file cannot be read at all.
std::optional<RecordingStart> recordingStart(const std::string& path,
                                             std::optional<std::int64_t> given, Failure& failure);

} // namespace kestavo::heard
