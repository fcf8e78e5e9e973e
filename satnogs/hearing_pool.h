// Hearing several observations' audio at once, each on a thread of its own, while the
// caller fetches the next ones; the results come back in the order they are done.
#pragma once

#include "audio/recording/recording_hearing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestavo::satnogs {

/// One recording to hear, with the caller's number for it.
struct HearingJob {
    std::size_t index = 0;
    std::string path;
};

/// What hearing it gave.
struct HearingDone {
    std::size_t index = 0;
    audio::RecordingHeard heard;
};

class HearingPool {
public:
    /// Starts `threads` threads (at least one).
    explicit HearingPool(int threads);
    /// Stops the hearings under way (each within a block of its recording) and ends the
    /// threads.
    ~HearingPool();
    HearingPool(const HearingPool&) = delete;
    HearingPool& operator=(const HearingPool&) = delete;

    void add(HearingJob job);
    /// A finished hearing, if one is waiting.
    std::optional<HearingDone> takeDone();
    /// Waits for a finished hearing; empty when none is waiting or under way, or once
    /// `cancel` (when given) is set. The hearings under way go on until taken or destroyed.
    std::optional<HearingDone> waitDone(const std::atomic<bool>* cancel = nullptr);
    /// Jobs added and not yet taken back.
    std::size_t outstanding() const;

private:
    void work();
    /// The first finished hearing, taken out; the caller holds the lock.
    std::optional<HearingDone> popDone();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable doneWake_;
    std::deque<HearingJob> jobs_;
    std::deque<HearingDone> done_;
    std::size_t outstanding_ = 0;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::vector<std::thread> threads_;
};

} // namespace kestavo::satnogs
