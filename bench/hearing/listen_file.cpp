// Our decoder on a recording.
#include "bench/hearing/listen_file.h"

#include "audio/recording_hearing.h"
#include "bench/hearing/parallel_jobs.h"

namespace kestavo::bench {

using namespace kestavo::audio;

Heard listenToFile(const std::string& path) {
    Heard h;
    const auto start = Clock::now();
    h.lines = hearRecording(path).lines;
    h.seconds = seconds(Clock::now() - start);
    for (const HeardLine& l : h.lines)
        h.text += l.text + '\n';
    return h;
}

} // namespace kestavo::bench
