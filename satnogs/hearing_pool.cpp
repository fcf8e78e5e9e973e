// The hearing threads and the queues between them and the caller.
#include "satnogs/hearing_pool.h"

#include "satnogs/cancel_flag.h"

#include <algorithm>
#include <chrono>

namespace kestavo::satnogs {

HearingPool::HearingPool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i)
        threads_.emplace_back(&HearingPool::work, this);
}

HearingPool::~HearingPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void HearingPool::add(HearingJob job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++outstanding_;
    }
    wake_.notify_one();
}

std::optional<HearingDone> HearingPool::takeDone() {
    std::lock_guard lock(mutex_);
    return popDone();
}

std::optional<HearingDone> HearingPool::waitDone(const std::atomic<bool>* cancel) {
    std::unique_lock lock(mutex_);
    // The flag is set on another thread without this lock: it is looked at now and then.
    while (done_.empty() && outstanding_ > 0 && !isCancelled(cancel))
        doneWake_.wait_for(lock, std::chrono::milliseconds(kCancelPollMs));
    return popDone();
}

std::optional<HearingDone> HearingPool::popDone() {
    if (done_.empty())
        return std::nullopt;
    HearingDone d = std::move(done_.front());
    done_.pop_front();
    --outstanding_;
    return d;
}

std::size_t HearingPool::outstanding() const {
    std::lock_guard lock(mutex_);
    return outstanding_;
}

void HearingPool::work() {
    for (;;) {
        HearingJob job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HearingDone d{job.index, audio::hearRecording(job.path, {}, {}, &cancel_)};
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(d));
        }
        doneWake_.notify_all();
    }
}

} // namespace kestavo::satnogs
