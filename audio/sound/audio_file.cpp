// Reading recordings a block at a time through libsndfile, mixed to mono.
#include "audio/sound/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace kestavo::audio {

namespace {

// A short reason for a failed sf_open, for a message that names the file itself.
std::string openError(int code) {
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "not an audio file in a known format";
    case SF_ERR_MALFORMED_FILE:
        return "damaged audio file";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "unsupported audio encoding";
    default:
        return sf_error_number(code);
    }
}

} // namespace

struct RecordingReader::State {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::int64_t position = 0;
    std::string path;
    std::vector<float> interleaved;

    void close() {
        if (file)
            sf_close(file);
        file = nullptr;
    }
};

RecordingReader::RecordingReader() : state_(std::make_unique<State>()) {}

RecordingReader::~RecordingReader() {
    state_->close();
}

Failure RecordingReader::open(const std::string& path) {
    State& s = *state_;
    s.close();
    s.info = {};
    s.position = 0;
    s.path = path;
    const auto failure = [&](std::string reason) {
        return Failure{"cannot read", path, std::move(reason)};
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failure(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return failure(std::strerror(EISDIR));
    s.file = sf_open(path.c_str(), SFM_READ, &s.info);
    if (!s.file) {
        const int code = sf_error(nullptr);
        // A failure of the system (permissions, I/O) is best told by errno's text.
        return failure(code == SF_ERR_SYSTEM && errno != 0 ? std::strerror(errno)
                                                           : openError(code));
    }
    if (s.info.channels <= 0 || s.info.samplerate <= 0) {
        s.close();
        return failure("no audio in the file");
    }
    return {};
}

Failure RecordingReader::read(std::vector<float>& out, std::size_t maxFrames) {
    State& s = *state_;
    out.clear();
    if (!s.file || maxFrames == 0)
        return {};
    const auto channels = static_cast<std::size_t>(s.info.channels);
    s.interleaved.resize(maxFrames * channels);
    const sf_count_t got =
        sf_readf_float(s.file, s.interleaved.data(), static_cast<sf_count_t>(maxFrames));
    if (got <= 0) {
        if (sf_error(s.file) != SF_ERR_NO_ERROR)
            return {"cannot read", s.path, sf_strerror(s.file)};
        return {};
    }
    const auto n = static_cast<std::size_t>(got);
    out.resize(n);
    if (channels == 1) {
        std::copy_n(s.interleaved.begin(), n, out.begin());
    } else {
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += s.interleaved[i * channels + c];
            out[i] = sum * scale;
        }
    }
    s.position += got;
    return {};
}

double RecordingReader::sampleRate() const {
    return state_->info.samplerate;
}

int RecordingReader::channels() const {
    return state_->info.channels;
}

std::int64_t RecordingReader::frames() const {
    const sf_count_t f = state_->info.frames;
    return (f > 0 && f < SF_COUNT_MAX) ? f : 0;
}

std::int64_t RecordingReader::position() const {
    return state_->position;
}

ReadResult readRecording(const std::string& path,
                         const std::function<void(const float*, std::size_t, double)>& onBlock,
                         const std::function<void(double)>& onProgress,
                         const std::atomic<bool>* cancel) {
    ReadResult result;
    RecordingReader reader;
    if (Failure failure = reader.open(path); failure.failed()) {
        result.failure = std::move(failure);
        return result;
    }
    result.sampleRate = reader.sampleRate();
    const std::int64_t total = reader.frames();
    std::vector<float> block;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.status = ReadStatus::Cancelled;
            return result;
        }
        if (Failure failure = reader.read(block); failure.failed()) {
            result.failure = std::move(failure);
            return result;
        }
        if (block.empty())
            break;
        onBlock(block.data(), block.size(), result.sampleRate);
        if (onProgress)
            onProgress(total > 0 ? std::min(1.0, double(reader.position()) / double(total)) : 0.0);
    }
    result.status = ReadStatus::Done;
    return result;
}

} // namespace kestavo::audio
