// The audio benchmark's settings as its command line sets them, shared by its sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kestavo::bench {

struct BenchSettings {
    int jobs = 2;
    std::size_t chars = 1000;
    std::vector<double> wpms{12, 20, 30};
    bool multimon = true;
    std::uint64_t seed = 1;
    std::set<std::string> sections{"sweep",  "fading", "noise", "speed",
                                   "memory", "live",   "zoo",   "recordings"};
    double noiseMinutes = 10;
    double memoryMinutes = 600;
    bool quick = false;
    /// The receiver zoo in its short form: fewer SNR points and characters, less noise.
    bool zooQuick = false;
    /// Only the zoo's conditions of these names; empty for all of them.
    std::vector<std::string> zooConditions;
    /// The zoo's seeds, one signal each per point: by default apart from the seeds 31 to 33
    /// that the decoder's parameters are chosen on, so that the zoo measures and does not
    /// flatter; those seeds are given here to choose them.
    std::vector<std::uint64_t> zooSeeds{101, 102, 103, 104, 105};
    /// Print each zoo signal's sent and heard text, to see what went wrong where.
    bool zooShow = false;
    /// Keep each zoo signal in this folder (named by condition, SNR and seed) to hear it
    /// again with kestavo_listen; empty to remove them.
    std::string zooKeep;
    /// The zoo's SNR points (dB); empty for its own grid.
    std::vector<double> zooSnrsDb;
    /// The folder of real recordings with their truths.
    std::string recordings;
};

} // namespace kestavo::bench
