// The latest samples at the internal rate, numbered from the stream's start: the spectrum
// reads its frames from them, and the mixer reads them a fixed delay later (and again, for
// a line mixed anew with the tone known at its end).
#pragma once

#include <cstdint>
#include <vector>

namespace kestavo::audio {

class SampleRing {
public:
    explicit SampleRing(std::int64_t size) : samples_(static_cast<std::size_t>(size)) {}

    /// Appends one sample; the oldest one kept drops out when the ring is full.
    void push(float x) {
        samples_[static_cast<std::size_t>(total_ % size())] = x;
        ++total_;
    }

    /// Sample number `i`, which must lie in [oldest(), total()).
    float at(std::int64_t i) const { return samples_[static_cast<std::size_t>(i % size())]; }

    /// Samples received since the start; the number of the next one.
    std::int64_t total() const { return total_; }
    /// The number of the oldest sample kept (it may be negative before the ring is full:
    /// those samples were never received).
    std::int64_t oldest() const { return total_ - size(); }
    std::int64_t size() const { return static_cast<std::int64_t>(samples_.size()); }

private:
    std::vector<float> samples_;
    std::int64_t total_ = 0;
};

} // namespace kestavo::audio
