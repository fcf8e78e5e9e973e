// Downloading an observation's audio into the cache, whole and checked, or not at all.
#include "satnogs/audio_cache.h"

#include "archive/archive_path.h"
#include "audio/sound/audio_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace kestavo::satnogs {

namespace {

bool safeName(const std::string& name) {
    return !name.empty() && name.front() != '.' &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "0123456789-_.") == std::string::npos;
}

} // namespace

std::string defaultCacheFolder() {
    return archive::xdgPath("XDG_CACHE_HOME", ".cache", "kestavo_cw/satnogs");
}

std::string audioFileName(std::int64_t id, const QUrl& audio) {
    const std::string own = audio.fileName(QUrl::FullyDecoded).toStdString();
    const std::string prefix = "satnogs_" + std::to_string(id) + "_";
    if (own.starts_with(prefix) && own.ends_with(".ogg") && safeName(own))
        return own;
    return "satnogs_" + std::to_string(id) + ".ogg";
}

Failure oggProblem(const std::string& path, const QByteArray& contentType) {
    const auto fail = [&](std::string why) { return Failure{"cannot hear", path, std::move(why)}; };
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    if (std::string_view(head, static_cast<std::size_t>(in.gcount())) != "OggS") {
        if (contentType.trimmed().toLower().startsWith("text/html") || head[0] == '<')
            return fail("an HTML page was served in place of the audio");
        return fail("the file served is not Ogg audio");
    }
    audio::RecordingReader reader;
    if (const auto failure = reader.open(path); failure.failed())
        return fail("the Ogg audio is damaged: " + failure.reason);
    std::vector<float> block;
    do {
        if (const auto failure = reader.read(block); failure.failed())
            return fail("the Ogg audio is damaged: " + failure.reason);
    } while (!block.empty());
    if (reader.position() == 0)
        return fail("the Ogg audio holds no sound");
    return {};
}

void removeLeftDownloads(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_time_type now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".part" || !it->is_regular_file(ec))
            continue;
        const fs::file_time_type written = it->last_write_time(ec);
        if (!ec && now - written > std::chrono::milliseconds(kLeftDownloadAgeMs))
            fs::remove(it->path(), ec);
    }
}

CachedAudio fetchAudio(HttpClient& http, std::int64_t id, const QUrl& audio,
                       const std::string& folder) {
    CachedAudio c;
    const std::string path = folder + "/" + audioFileName(id, audio);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        c.path = path;
        return c;
    }
    if (c.failure = archive::createParentFolder(path); c.failure.failed())
        return c;
    const std::string part = path + ".part";
    const std::string address = audio.toDisplayString().toStdString();
    const HttpResult r = http.download(audio, QString::fromStdString(part));
    if (!r.ok) {
        c.failure = r.failure;
        // A download given up for a cancel stays the part it is, never heard.
        c.cancelled = r.cancelled;
    } else if (const Failure check = oggProblem(part, r.type); check.failed()) {
        c.failure = {{}, address, check.reason};
    } else {
        std::filesystem::rename(part, path, ec);
        if (ec)
            c.failure = {{}, address, "cannot keep " + path + ": " + ec.message()};
    }
    if (c.failure.failed()) {
        if (!c.cancelled)
            std::filesystem::remove(part, ec);
        return c;
    }
    c.path = path;
    c.downloaded = true;
    return c;
}

} // namespace kestavo::satnogs
