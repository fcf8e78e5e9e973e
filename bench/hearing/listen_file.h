// Our decoder on a recording, as kestavo_listen runs it: not told the tone or the speed,
// and reading the file again when it held other stations.
#pragma once

#include "audio/listener.h"

#include <string>
#include <vector>

namespace kestavo::bench {

struct Heard {
    std::string text; ///< the heard lines, each followed by a line feed
    std::vector<audio::HeardLine> lines;
    double seconds = 0; ///< on the clock, reading the file included
    /// With `explain`: seconds of stretches whose tone stood well out of the noise and gave
    /// no line.
    double silentStrongSeconds = 0;
};

/// `explain`: the stretches are reported on too (work of its own, kept out of what the
/// speed and sweep figures time).
Heard listenToFile(const std::string& path, bool explain = false);

} // namespace kestavo::bench
