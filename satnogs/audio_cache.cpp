// Downloading an observation's audio into the cache, whole and checked, or not at all.
#include "satnogs/audio_cache.h"

#include "archive/archive_path.h"
#include "audio/sound/audio_file.h"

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

std::string oggProblem(const std::string& path, const QByteArray& contentType) {
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(head, sizeof head);
    if (std::string_view(head, static_cast<std::size_t>(in.gcount())) != "OggS") {
        if (contentType.trimmed().toLower().startsWith("text/html") || head[0] == '<')
            return "an HTML page was served in place of the audio";
        return "the file served is not Ogg audio";
    }
    audio::RecordingReader reader;
    if (const auto failure = reader.open(path); failure.failed())
        return "the Ogg audio is damaged: " + failure.reason;
    std::vector<float> block;
    do {
        if (const auto failure = reader.read(block); failure.failed())
            return "the Ogg audio is damaged: " + failure.reason;
    } while (!block.empty());
    if (reader.position() == 0)
        return "the Ogg audio holds no sound";
    return {};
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
    if (std::string why = archive::createParentFolder(path); !why.empty()) {
        c.error = why;
        return c;
    }
    const std::string part = path + ".part";
    const HttpResult r = http.download(audio, QString::fromStdString(part));
    std::string problem = r.ok ? oggProblem(part, r.type) : r.error;
    if (problem.empty()) {
        std::filesystem::rename(part, path, ec);
        if (ec)
            problem = "cannot keep " + path + ": " + ec.message();
    }
    if (!problem.empty()) {
        std::filesystem::remove(part, ec);
        c.error = r.ok ? audio.toDisplayString().toStdString() + ": " + problem : problem;
        return c;
    }
    c.path = path;
    c.downloaded = true;
    return c;
}

} // namespace kestavo::satnogs
