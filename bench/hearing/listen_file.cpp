// Our decoder on a recording.
#include "bench/hearing/listen_file.h"

#include "audio/recording/recording_hearing.h"
#include "bench/hearing/parallel_jobs.h"

namespace kestavo::bench {

using namespace kestavo::audio;

Heard listenToFile(const std::string& path, bool explain) {
    Heard h;
    const auto start = Clock::now();
    ListenHints hints;
    hints.explain = explain;
    RecordingHeard heard = hearRecording(path, hints);
    h.lines = std::move(heard.lines);
    for (const StretchReport& r : heard.reports)
        if (strongButSilent(r))
            h.silentStrongSeconds += r.endSeconds - r.startSeconds;
    h.seconds = seconds(Clock::now() - start);
    for (const HeardLine& l : h.lines)
        h.text += l.text + '\n';
    return h;
}

} // namespace kestavo::bench
