// The audio benchmark's test signals.
#include "bench/hearing/bench_signals.h"

#include <algorithm>

namespace kestavo::bench {

using namespace kestavo::audio::synth;

std::vector<std::string> linesOf(std::size_t chars, std::uint64_t seed, bool plainText) {
    std::vector<std::string> lines;
    std::size_t n = 0;
    std::uint64_t k = 0;
    while (n < chars) {
        const std::uint64_t lineSeed = seed * 1000003 + k++;
        for (const std::string& l :
             plainText ? randomContactLines(lineSeed, 1) : randomBeaconLines(lineSeed, 1)) {
            n += static_cast<std::size_t>(
                std::count_if(l.begin(), l.end(), [](char c) { return c != ' '; }));
            lines.push_back(l);
        }
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + '\n';
    return s;
}

SynthOptions signalOptions(double wpm, double snrDb, std::uint64_t seed) {
    SynthOptions o;
    o.wpm = wpm;
    o.speedChange = 0.03;
    o.weightMin = 2.7;
    o.weightMax = 3.3;
    o.toneHz = 500 + double(seed % 1500);
    o.snrDb = snrDb;
    return o;
}

} // namespace kestavo::bench
