// The stage between the spectrum and the decoder: the audio mixed down by the tracked tone
// to complex baseband at 0 Hz, decimated, scaled to unit noise variance by the tracked
// noise, static crashes blanked, low-passed to the keying's sidebands, and limited against
// bursts. The same mixer serves the stream as it comes and a stretch mixed again from
// the kept samples.
#pragma once

#include "audio/baseband/impulse_blanker.h"
#include "audio/baseband/sample_ring.h"
#include "audio/tone/tone_tracker.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace kestavo::audio {

class BasebandMixer {
public:
    /// Input samples summed into one baseband sample.
    static constexpr int kDecimation = 16;
    /// Baseband samples per second.
    static constexpr double kRate = ToneTracker::kRate / kDecimation;
    /// Length of the low-pass; it delays the baseband by half of it less one sample, and the
    /// impulse blanker by its hold.
    static constexpr int kLowPassTaps = 69;
    static constexpr double kDelay = (kLowPassTaps - 1) / 2.0 + ImpulseBlanker::kHold;

    /// Mixes with the tone and noise that `tracker` gives for each stretch of input.
    explicit BasebandMixer(const ToneTracker& tracker);

    /// Mixes input sample number `index` of value `x`. Every kDecimation-th call completes a
    /// baseband sample: it is put in `out` and true returned.
    bool push(std::int64_t index, float x, std::complex<float>& out);

    /// Feeds the low-pass one baseband sample of silence (time before the stream started).
    void pushSilence();

private:
    const ToneTracker& tracker_;
    double phase_ = 0;
    double tone_ = 0;
    double scale_ = 1;
    std::complex<double> sum_;
    double energy_ = 0; // of the block's input samples
    int summed_ = 0;
    ImpulseBlanker blanker_;
    std::vector<std::complex<float>> history_; // the low-pass's latest inputs
    int at_ = 0;

    std::complex<float> lowPass(std::complex<float> y);
};

/// Mixes the baseband samples [from, to) again from the kept samples of `ring`, with the tone
/// and noise as `tracker` knows them now, into `out`. `mixed` is the number of input samples
/// mixed so far. False when those samples are no longer kept or not mixed yet.
bool remixBaseband(const SampleRing& ring, const ToneTracker& tracker, std::int64_t mixed,
                   long from, long to, std::vector<std::complex<float>>& out);

} // namespace kestavo::audio
