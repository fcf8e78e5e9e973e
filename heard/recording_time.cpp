// A recording's start time, from the most trusted source that has one.
#include "heard/recording_time.h"

#include "archive/time/utc_time.h"
#include "audio/sound/recording_metadata.h"

#include <chrono>
#include <cmath>
#include <filesystem>

namespace kestavo::heard {

namespace {

// The empty check matters: find_first_not_of also gives npos for an empty view, so without it a
// name with nothing between the underscores would pass as having an id.
bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// Works by trimming the view from the front: "satnogs_123_2024-01-02T03-04-05.ogg" loses the
// prefix, then "123_", and the 19 characters left before the dot become "2024-01-02T03:04:05Z" for
// parseUtc.
std::optional<std::int64_t> satnogsNameStart(std::string_view path) {
    if (const std::size_t slash = path.find_last_of('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    constexpr std::string_view kPrefix = "satnogs_";
    if (!path.starts_with(kPrefix))
        return std::nullopt;
    path.remove_prefix(kPrefix.size());
    const std::size_t underscore = path.find('_');
    if (underscore == std::string_view::npos || !allDigits(path.substr(0, underscore)))
        return std::nullopt;
    path.remove_prefix(underscore + 1);
    // "YYYY-MM-DDTHH-MM-SS" then the extension.
    constexpr std::size_t kStampLength = 19;
    // Room for the stamp, the dot and at least one character of extension; the length test comes
    // first so that the index is in range.
    if (path.size() < kStampLength + 2 || path[kStampLength] != '.')
        return std::nullopt;
    std::string stamp(path.substr(0, kStampLength));
    // Only the places rewritten below are checked here; the digits and the date's dashes are left
    // to parseUtc.
    if (stamp[10] != 'T' || stamp[13] != '-' || stamp[16] != '-')
        return std::nullopt;
    stamp[13] = ':';
    stamp[16] = ':';
    return archive::parseUtc(stamp + 'Z');
}

std::optional<std::int64_t> metadataStart(const std::string& originationDate,
                                          const std::string& originationTime,
                                          const std::string& dateComment) {
    if (!originationDate.empty() && !originationTime.empty()) {
        std::string date = originationDate;
        std::string time = originationTime;
        // EBU allows any of "-_:. " between the fields.
        for (char& c : date)
            if (c == '_' || c == ':' || c == '.' || c == ' ')
                c = '-';
        for (char& c : time)
            if (c == '-' || c == '_' || c == '.' || c == ' ')
                c = ':';
        // A pair that does not parse falls through to the comment instead of ending the search.
        if (const auto t = archive::parseUtc(date + 'T' + time))
            return t;
    }
    // A date alone is a day, not a start time.
    if (dateComment.size() > 10)
        return archive::parseUtc(dateComment);
    return std::nullopt;
}

// A name that matches settles the start before the file is opened. Otherwise the metadata is read
// even when `given` is set, because it outranks `given` and its length is needed for the last
// resort.
std::optional<RecordingStart> recordingStart(const std::string& path,
                                             std::optional<std::int64_t> given, Failure& failure) {
    if (const auto t = satnogsNameStart(path))
        return RecordingStart{*t, StartFrom::SatnogsName, false};
    audio::RecordingMetadata meta;
    if (Failure f = audio::readRecordingMetadata(path, meta); f.failed()) {
        failure = std::move(f);
        return std::nullopt;
    }
    if (const auto t = metadataStart(meta.originationDate, meta.originationTime, meta.dateComment))
        return RecordingStart{*t, StartFrom::Metadata, false};
    if (given)
        return RecordingStart{*given, StartFrom::Given, false};
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) {
        failure = {"cannot read", path, ec.message()};
        return std::nullopt;
    }
    // file_clock's epoch is up to the implementation, so the time is converted to the system clock
    // before it counts as UTC milliseconds.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::file_clock::to_sys(modified).time_since_epoch());
    // The modification time stands for the recording's end: a length of 90.5 s puts the start
    // 90500 ms earlier.
    const auto lengthMs = static_cast<std::int64_t>(std::llround(meta.seconds * 1000.0));
    return RecordingStart{sinceEpoch.count() - lengthMs, StartFrom::FileTime, true};
}

} // namespace kestavo::heard
