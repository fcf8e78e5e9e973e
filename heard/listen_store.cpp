/*
 * Files heard lines in an archive under the source begun last. Beginning a source replaces
 * source_, and store() dates and names its lines through it, so the source must begin before its
 * lines are stored.
 */
#include "heard/listen_store.h"

namespace kestavo::heard {

std::unique_ptr<ListenStore> ListenStore::open(const std::string& path,
                                               archive::ArchiveError& failure) {
    // A store is made only once its archive is open, so archive_ is set in every store handed out.
    auto archive = archive::TelemetryArchive::open(path, failure);
    if (!archive)
        return nullptr;
    auto store = std::unique_ptr<ListenStore>(new ListenStore);
    store->archive_ = std::move(archive);
    return store;
}

Failure ListenStore::beginRecording(const std::string& path, std::optional<std::int64_t> given) {
    Failure failure;
    if (std::optional<HeardSource> source = HeardSource::recording(path, given, failure))
        source_ = std::move(*source);
    return failure;
}

void ListenStore::beginLive(std::int64_t startUtcMs, const std::string& inputName) {
    source_ = HeardSource::live(startUtcMs, inputName);
}

archive::ArchiveError ListenStore::store(const std::vector<audio::HeardLine>& heard) {
    if (heard.empty())
        return {};
    return archive_->add(source_.lines(heard));
}

} // namespace kestavo::heard
