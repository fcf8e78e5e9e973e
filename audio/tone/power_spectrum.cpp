// A frame's power spectrum through FFTW.
#include "audio/tone/power_spectrum.h"

#include <cmath>
#include <fftw3.h>
#include <mutex>

namespace kestavo::audio {

namespace {

// FFTW's planner is not thread-safe; listeners may be created on several threads.
std::mutex& planMutex() {
    static std::mutex m;
    return m;
}

} // namespace

// The FFTW plan is tied to the addresses of these two buffers, so all three are made and freed
// together.
struct PowerSpectrum::Plan {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    explicit Plan(int size) {
        std::lock_guard lock(planMutex());
        in = fftwf_alloc_real(static_cast<std::size_t>(size));
        // A real input has size / 2 + 1 distinct bins (1024 samples give 513), so `last` in
        // compute() may be at most size / 2.
        out = fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
        plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    }
    ~Plan() {
        // Destroying a plan touches the planner's shared state too, so it takes the same lock.
        std::lock_guard lock(planMutex());
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

PowerSpectrum::PowerSpectrum(int size) : plan_(std::make_unique<Plan>(size)), size_(size) {}

// Defined here because unique_ptr needs the complete Plan to delete it.
PowerSpectrum::~PowerSpectrum() = default;

void PowerSpectrum::compute(const float* window, const std::vector<float>& taper, int first,
                            int last, std::vector<float>& power) {
    for (int i = 0; i < size_; ++i)
        plan_->in[i] = window[i] * taper[i];
    // Executing needs no planner lock, but the buffers belong to this object, so two threads must
    // not call compute() on it at once.
    fftwf_execute(plan_->plan);
    for (int k = first; k <= last; ++k) {
        const float re = plan_->out[k][0];
        const float im = plan_->out[k][1];
        const float p = re * re + im * im;
        // One NaN sample spreads to the bins and zeroes them; a finite value whose square
        // overflows float (1e20, say) gives 0 as well.
        power[k] = std::isfinite(p) ? p : 0;
    }
}

} // namespace kestavo::audio
