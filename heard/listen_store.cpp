#include "heard/listen_store.h"

namespace kestavo::heard {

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
    std::optional<HeardSource> source = HeardSource::recording(path, given, error);
    if (!source)
        return false;
    source_ = std::move(*source);
    return true;
}

void ListenStore::beginLive(std::int64_t startUtcMs, const std::string& inputName) {
    source_ = HeardSource::live(startUtcMs, inputName);
}

bool ListenStore::store(const std::vector<audio::HeardLine>& heard, std::string& error) {
    if (heard.empty())
        return true;
    const archive::ArchiveError failure = archive_->add(source_.lines(heard));
    if (failure.failed())
        error = failure.message;
    return !failure.failed();
}

} // namespace kestavo::heard
