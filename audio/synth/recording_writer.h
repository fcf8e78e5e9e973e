// Writing recordings for tests and benchmarks: small files in the formats a station
// publishes (WAV, FLAC, Ogg Vorbis, Opus), written a block at a time. Not linked into the
// programs.
#pragma once

#include "base/failure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

namespace kestavo::audio::synth {

/// File formats written for tests and benchmarks.
enum class RecordingFormat { Wav16, WavFloat, Flac, OggVorbis, OggOpus };

/// Writes `frames` frames of `channels` interleaved samples to a new file at `path`; a
/// failure ("cannot write" the file, and why) when it cannot be written whole.
Failure writeRecording(const std::string& path, const float* interleaved, std::size_t frames,
                       int channels, double sampleRate, RecordingFormat format);

/// Writes `frames` frames to an open libsndfile file a block at a time, and gives the frames
/// written. (The Vorbis encoder takes a stack buffer as large as one write: a long recording
/// written in one go overflows the stack.)
std::int64_t writeFramesInBlocks(sf_private_tag* file, const float* interleaved,
                                 std::int64_t frames, int channels);

/// Mono shorthand.
inline Failure writeRecording(const std::string& path, const std::vector<float>& mono,
                              double sampleRate, RecordingFormat format) {
    return writeRecording(path, mono.data(), mono.size(), 1, sampleRate, format);
}

} // namespace kestavo::audio::synth
