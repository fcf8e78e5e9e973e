// Heard lines to archive lines: times from the source's start and each line's offset.
#include "tools/listen_store.h"

#include "archive/line_sources.h"
#include "archive/recording_time.h"

#include <cmath>

namespace kestavo {

std::unique_ptr<ListenStore> ListenStore::open(const std::string& path, std::string& error) {
    archive::ArchiveError failure;
    auto archive = archive::TelemetryArchive::open(path, failure);
    if (!archive) {
        error = failure.message;
        return nullptr;
    }
    auto store = std::unique_ptr<ListenStore>(new ListenStore);
    store->archive_ = std::move(archive);
    return store;
}

bool ListenStore::beginRecording(const std::string& path, std::optional<std::int64_t> given,
                                 std::string& error) {
    const auto start = archive::recordingStart(path, given, error);
    if (!start)
        return false;
    source_ = archive::SourceKind::Recording;
    // The file's own name, so that the same recording read from another folder is known.
    sourceName_ = path.substr(path.find_last_of('/') + 1);
    start_ = *start;
    return true;
}

void ListenStore::beginLive(std::int64_t startUtcMs, const std::string& inputName) {
    source_ = archive::SourceKind::Live;
    sourceName_ = inputName;
    start_ = {startUtcMs, archive::StartFrom::Given, false};
}

bool ListenStore::store(const std::vector<audio::HeardLine>& heard, std::string& error) {
    if (heard.empty())
        return true;
    std::vector<archive::LineInput> lines;
    lines.reserve(heard.size());
    for (const audio::HeardLine& h : heard)
        lines.push_back(
            source_ == archive::SourceKind::Recording
                ? archive::recordingLine(h.text, h.confidence, h.startSeconds, start_, sourceName_)
                : archive::liveLine(h.text, h.confidence,
                                    start_.utcMs + std::llround(h.startSeconds * 1000.0),
                                    sourceName_));
    const archive::ArchiveError failure = archive_->add(lines);
    if (failure.failed())
        error = failure.message;
    return !failure.failed();
}

} // namespace kestavo
