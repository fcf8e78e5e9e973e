// One frame's power spectrum: a real FFT of a tapered window of samples, through FFTW.
#pragma once

#include <memory>
#include <vector>

namespace kestavo::audio {

class PowerSpectrum {
public:
    /// Spectra of `size` samples; safe to create on several threads at once.
    explicit PowerSpectrum(int size);
    ~PowerSpectrum();
    PowerSpectrum(const PowerSpectrum&) = delete;
    PowerSpectrum& operator=(const PowerSpectrum&) = delete;

    /// The power of bins [first, last] of `window` times `taper` (size samples each), into
    /// the same bins of `power` (a power that is not finite, from a sample that was not,
    /// as 0).
    void compute(const float* window, const std::vector<float>& taper, int first, int last,
                 std::vector<float>& power);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
    int size_;
};

} // namespace kestavo::audio
