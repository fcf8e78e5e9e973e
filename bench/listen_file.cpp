// Our decoder on a recording.
#include "bench/listen_file.h"

#include "audio/audio_file.h"
#include "bench/parallel_jobs.h"

#include <optional>

namespace kestavo::bench {

using namespace kestavo::audio;

// Decodes a recording while it is being read. The listener is made at the first block, when the
// sample rate becomes known, and finished lines are taken after every push and once more after
// finish. A recording that delivers no block gives no lines, only the time.
Heard listenToFile(const std::string& path) {
    Heard h;
    std::optional<BeaconListener> listener;
    const auto take = [&] {
        for (HeardLine& l : listener->takeLines()) {
            // The text is copied first, since the move below empties the line.
            h.text += l.text + '\n';
            h.lines.push_back(std::move(l));
        }
    };
    const auto start = Clock::now();
    readRecording(path, [&](const float* x, std::size_t n, double rate) {
        if (!listener)
            listener.emplace(rate);
        listener->push(x, n);
        take();
    });
    if (listener) {
        listener->finish();
        take();
    }
    h.seconds = seconds(Clock::now() - start);
    return h;
}

} // namespace kestavo::bench
