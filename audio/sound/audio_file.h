// Recordings on disk: reading any libsndfile format (WAV, FLAC, Ogg Vorbis, Opus, ...) at
// any sample rate and channel count as a stream of mono blocks.
#pragma once

#include "base/failure.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestavo::audio {

/// An open recording, read front to back in blocks of mono samples (the channels of each
/// frame averaged). Only one block is held in memory at a time.
class RecordingReader {
public:
    RecordingReader();
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    /// Opens a file; a failure ("cannot read" it, and why in a short phrase: "No such file
    /// or directory", "not an audio file in a known format", ...) when it cannot be read.
    Failure open(const std::string& path);

    /// Reads up to `maxFrames` mono samples into `out`, resized to what was read: empty at
    /// the end of the file, or when no file is open. A failure ("cannot read" the file, and
    /// why) when reading it failed.
    Failure read(std::vector<float>& out, std::size_t maxFrames = 16384);

    double sampleRate() const;
    int channels() const;
    /// Frames (samples per channel) in the file as its header states; 0 when unknown.
    std::int64_t frames() const;
    /// Frames read so far.
    std::int64_t position() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// What became of a whole-file read.
enum class ReadStatus { Done, Cancelled, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    Failure failure; ///< why it failed: the reader's failure to open or read the file
    double sampleRate = 0;
};

/// Streams a whole recording into `onBlock(samples, count, sampleRate)` in mono blocks.
/// `onProgress(fraction)` (optional) is called after each block with the part of the file
/// read so far (0 to 1; stays 0 when the length is unknown). When `cancel` (optional)
/// becomes true the read stops after the current block with ReadStatus::Cancelled.
ReadResult readRecording(const std::string& path,
                         const std::function<void(const float*, std::size_t, double)>& onBlock,
                         const std::function<void(double)>& onProgress = {},
                         const std::atomic<bool>* cancel = nullptr);

} // namespace kestavo::audio
