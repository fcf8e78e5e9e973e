// Diagnostics for tuning the decoder: lines on stderr, only in a build made with
// KESTAVO_LISTENER_TRACE and with the variable KESTAVO_TRACE set to the level wanted.
#pragma once

#include <cstdlib>

namespace kestavo::audio {

/// True when trace lines of this level (1: one per stretch, 2: more, 3: each character heard,
/// where and how surely) are wanted.
inline bool traceOn([[maybe_unused]] int level) {
#ifdef KESTAVO_LISTENER_TRACE
    const char* v = std::getenv("KESTAVO_TRACE");
    return v && std::atoi(v) >= level;
#else
    return false;
#endif
}

} // namespace kestavo::audio
