// Recordings on disk: reading any libsndfile format (WAV, FLAC, Ogg Vorbis, Opus, ...) at
// any sample rate and channel count as a stream of mono blocks.
#pragma once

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

    /// Opens a file. On failure returns false and error() says why in a short phrase
    /// without the file's name ("No such file or directory", "not an audio file", ...).
    bool open(const std::string& path);

    /// Reads up to `maxFrames` mono samples into `out` (resized to what was read).
    /// Returns false at the end of the file or on a read error (then error() is set).
    bool read(std::vector<float>& out, std::size_t maxFrames = 16384);

    double sampleRate() const;
    int channels() const;
    /// Frames (samples per channel) in the file as its header states; 0 when unknown.
    std::int64_t frames() const;
    /// Frames read so far.
    std::int64_t position() const;
    /// Why the last open or read failed; empty when it did not.
    const std::string& error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// What became of a whole-file read.
enum class ReadStatus { Done, Cancelled, Failed };

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    std::string error; ///< why it failed, as RecordingReader::error()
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
