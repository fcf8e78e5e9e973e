// kestavo_listen --store: the lines it hears go to the telemetry archive as well, each with
// the UTC time it was sent and where it was heard.
#pragma once

#include "archive/telemetry_archive.h"
#include "audio/listener.h"
#include "base/failure.h"
#include "heard/line_sources.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestavo::heard {

/// Stores heard lines for one source at a time: a recording (its start time plus each
/// line's offset) or a live input (the clock at capture start plus each line's offset).
class ListenStore {
public:
    /// Opens the archive; null with `failure` set when it cannot be opened.
    static std::unique_ptr<ListenStore> open(const std::string& path,
                                             archive::ArchiveError& failure);

    /// Starts a recording: finds its start time (its SatNOGS name, its metadata, `given`,
    /// else its modification time less its length, approximate). A failure when the file
    /// cannot be read; the source is then left as it was.
    Failure beginRecording(const std::string& path, std::optional<std::int64_t> given);

    /// Starts a live input whose first sample came at `startUtcMs`.
    void beginLive(std::int64_t startUtcMs, const std::string& inputName);

    /// Stores lines heard since the source began; a failure when they could not be stored.
    archive::ArchiveError store(const std::vector<audio::HeardLine>& lines);

private:
    std::unique_ptr<archive::TelemetryArchive> archive_;
    HeardSource source_ = HeardSource::live(0, {}); // until a source begins
};

} // namespace kestavo::heard
