// multimon-ng behind sox, as the comparison decoder.
#include "bench/hearing/multimon.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace kestavo::bench {

using namespace kestavo::audio::synth;

bool multimonAvailable() {
    return std::system("command -v multimon-ng >/dev/null && command -v sox >/dev/null") == 0;
}

// A 100 Hz band-pass around the tone and level normalisation by sox, at the 22,050 Hz
// multimon-ng's demodulators expect.
std::string multimonHears(const std::string& path, double toneHz, double wpm, bool fixedTiming) {
    const double dit = 1200 / wpm;
    char timing[64];
    if (fixedTiming)
        std::snprintf(timing, sizeof timing, "-d %.0f -g %.0f -y", dit, dit);
    else
        std::snprintf(timing, sizeof timing, "-d %.0f", dit);
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "sox -q '%s' -t raw -e signed-integer -b 16 -c 1 -r 22050 - "
                  "sinc %.0f-%.0f norm -1 2>/dev/null | "
                  "multimon-ng -q -c -a MORSE_CW %s -t raw - 2>/dev/null",
                  path.c_str(), toneHz - 50, toneHz + 50, timing);
    std::string out;
    if (FILE* p = ::popen(cmd, "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    // Its lines carry the demodulator's name in front.
    std::string text;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::string tag = "MORSE_CW: ";
        if (line.starts_with(tag))
            line.erase(0, tag.size());
        text += line + '\n';
    }
    return text;
}

CharacterErrors multimonBest(const std::string& sent, const std::string& path, double toneHz,
                             double wpm, std::string& heard) {
    std::string autoText = multimonHears(path, toneHz, wpm, false);
    std::string fixedText = multimonHears(path, toneHz, wpm, true);
    const CharacterErrors a = characterErrors(sent, autoText);
    const CharacterErrors b = characterErrors(sent, fixedText);
    heard = a.errors <= b.errors ? std::move(autoText) : std::move(fixedText);
    return a.errors <= b.errors ? a : b;
}

CharacterErrors multimonBest(const std::string& sent, const std::string& path, double toneHz,
                             double wpm) {
    std::string heard;
    return multimonBest(sent, path, toneHz, wpm, heard);
}

} // namespace kestavo::bench
