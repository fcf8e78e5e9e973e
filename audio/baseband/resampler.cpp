// Resampling to the internal rate.
#include "audio/baseband/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// Input is taken this many samples at a time.
constexpr std::size_t kChunk = 4096;
// Larger magnitudes are clamped: far beyond full scale (1), yet small enough that no sum of
// a block's samples overflows a float.
constexpr float kLargest = 1e4f;
// Output room beyond what the rate ratio gives, for the filter's rounding.
constexpr std::size_t kSpareOutput = 64;
// Draining the filter at the end: blocks of this size, at most this many of them.
constexpr std::size_t kFlushBlock = 4096;
constexpr int kMostFlushBlocks = 1000;

} // namespace

Resampler::Resampler(double inRate, double outRate) : inRate_(inRate), outRate_(outRate) {
    if (inRate == outRate)
        return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
    soxr_error_t error = nullptr;
    handle_ = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
    if (error || !handle_) {
        handle_ = nullptr;
        valid_ = false;
    }
}

Resampler::~Resampler() {
    if (handle_)
        soxr_delete(handle_);
}

void Resampler::push(const float* samples, std::size_t count, const Sink& sink) {
    if (!valid_ || !samples)
        return;
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        in_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = samples[i];
            in_[i] = std::isfinite(v) ? std::clamp(v, -kLargest, kLargest) : 0.0f;
        }
        if (!handle_) {
            sink(in_.data(), n);
        } else {
            std::size_t offset = 0;
            while (offset < n) {
                const std::size_t room =
                    static_cast<std::size_t>((n - offset) * outRate_ / inRate_) + kSpareOutput;
                out_.resize(room);
                std::size_t used = 0;
                std::size_t made = 0;
                soxr_process(handle_, in_.data() + offset, n - offset, &used, out_.data(), room,
                             &made);
                sink(out_.data(), made);
                if (used == 0 && made == 0)
                    break;
                offset += used;
            }
        }
        samples += n;
        count -= n;
    }
}

void Resampler::flush(const Sink& sink) {
    if (!valid_ || !handle_)
        return;
    out_.resize(kFlushBlock);
    for (int guard = 0; guard < kMostFlushBlocks; ++guard) {
        std::size_t made = 0;
        soxr_process(handle_, nullptr, 0, nullptr, out_.data(), out_.size(), &made);
        if (made == 0)
            break;
        sink(out_.data(), made);
    }
}

} // namespace kestavo::audio
