// Writing recordings for tests and benchmarks: small files in the formats a station
// publishes, written a block at a time. Not linked into the programs.
#include "audio/synth/recording_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <utility>

namespace kestavo::audio::synth {

std::int64_t writeFramesInBlocks(SNDFILE* file, const float* interleaved, std::int64_t frames,
                                 int channels) {
    constexpr std::int64_t kBlockFrames = 4096;
    std::int64_t done = 0;
    while (done < frames) {
        const sf_count_t n = std::min(kBlockFrames, frames - done);
        const sf_count_t wrote = sf_writef_float(file, interleaved + done * channels, n);
        if (wrote > 0)
            done += wrote;
        if (wrote != n)
            break;
    }
    return done;
}

Failure writeRecording(const std::string& path, const float* interleaved, std::size_t frames,
                       int channels, double sampleRate, RecordingFormat format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate + 0.5);
    info.channels = channels;
    switch (format) {
    case RecordingFormat::Wav16:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case RecordingFormat::WavFloat:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case RecordingFormat::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case RecordingFormat::OggVorbis:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case RecordingFormat::OggOpus:
        info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
        break;
    }
    const auto failure = [&](std::string reason) {
        return Failure{"cannot write", path, std::move(reason)};
    };
    if (!sf_format_check(&info))
        return failure("this format cannot hold that sample rate or channel count");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return failure(sf_strerror(nullptr));
    // Integer formats clip samples beyond full scale instead of wrapping them around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto want = static_cast<std::int64_t>(frames);
    std::string error;
    if (writeFramesInBlocks(file, interleaved, want, channels) != want)
        error = sf_strerror(file);
    if (sf_close(file) != 0 && error.empty())
        error = "could not finish the file";
    if (!error.empty())
        return failure(std::move(error));
    return {};
}

} // namespace kestavo::audio::synth
