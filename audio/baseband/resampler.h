// The first stage of hearing: any input sample rate to the listener's internal rate,
// through libsoxr (low quality is plenty for a tone under 3.5 kHz), with the input made
// safe on the way: samples that are not finite become 0, and huge ones are clamped.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

struct soxr; // libsoxr's handle

namespace kestavo::audio {

class Resampler {
public:
    /// Receives each block of output samples.
    using Sink = std::function<void(const float*, std::size_t)>;

    /// A resampler from `inRate` to `outRate`; equal rates pass the samples through.
    Resampler(double inRate, double outRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    /// False when libsoxr could not be set up for these rates.
    bool valid() const { return valid_; }

    /// Takes `count` samples and hands what comes out to `sink`, in blocks.
    void push(const float* samples, std::size_t count, const Sink& sink);

    /// Hands the samples still held in the filter to `sink`; the stream has ended.
    void flush(const Sink& sink);

private:
    double inRate_;
    double outRate_;
    soxr* handle_ = nullptr;
    bool valid_ = true;
    std::vector<float> in_;
    std::vector<float> out_;
};

} // namespace kestavo::audio
