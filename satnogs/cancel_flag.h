// The flag that cancels a fetch from another thread: set once, never cleared during the run,
// and watched by the fetch's transfers, waits and hearings, each looking at it at least every
// kCancelPollMs.
#pragma once

#include <atomic>

namespace kestavo::satnogs {

/// How often a transfer or a wait looks at the cancel flag (milliseconds): a tenth of the
/// second within which a cancelled fetch is to stop.
inline constexpr int kCancelPollMs = 100;

/// Whether `cancel` is given and set.
inline bool isCancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

} // namespace kestavo::satnogs
