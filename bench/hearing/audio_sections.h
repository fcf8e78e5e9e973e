// The sections of the audio benchmark, each printing its own table. `folder` is a scratch
// folder for the recordings a section writes and removes again.
#pragma once

#include "bench/hearing/bench_settings.h"

#include <string>

namespace kestavo::bench {

/// CER against SNR at each speed, for ours and multimon-ng (sweep_bench.cpp).
void sweep(const BenchSettings& s, const std::string& folder);
/// CER under Rayleigh fading (sweep_bench.cpp).
void fading(const BenchSettings& s, const std::string& folder);
/// False characters in noise (noise_bench.cpp).
void noise(const BenchSettings& s, const std::string& folder);
/// Decoding speed (cost_bench.cpp).
void speed(const BenchSettings& s);
/// Memory over a long stream (cost_bench.cpp).
void memory(const BenchSettings& s);
/// Listening live against reading the file (live_bench.cpp).
void live(const BenchSettings& s);
/// CER, frames heard exactly and false characters under each receiver condition of the
/// synthesiser's zoo (zoo_bench.cpp).
void zoo(const BenchSettings& s, const std::string& folder);
/// Real recordings scored against their truths (recordings_bench.cpp).
void recordings(const BenchSettings& s);

} // namespace kestavo::bench
