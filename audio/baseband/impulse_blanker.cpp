// Blanking static crashes before the low-pass.
#include "audio/baseband/impulse_blanker.h"

#include "audio/dsp/baseband_sums.h"

#include <algorithm>

namespace kestavo::audio {

namespace {

// The background is this quantile of the power beside the tone over the latest this many
// blocks (half a second at 500 blocks a second): low enough that crashes several times a
// second do not lift it, high enough to follow the noise.
constexpr double kBackgroundQuantile = 0.25;
constexpr std::size_t kBackgroundBlocks = 250;
// Too few blocks seen yet to know the background: nothing is blanked.
constexpr std::size_t kLeastBackground = 50;
// A block is loud this many times over the background (15 dB: plain noise over a block of
// sixteen samples never gets there, a crash 20 dB or more over the noise always does).
constexpr double kLoudFactor = 30;
// A run of loud blocks goes on while the power stays this many times over the background
// (10 dB): another station's element near the loud threshold, its blocks now over it and now
// under, is one long run that passes rather than many short ones blanked.
constexpr double kStayLoudFactor = 10;

} // namespace

ImpulseBlanker::ImpulseBlanker() : background_(kBackgroundBlocks, 0.0) {}

double ImpulseBlanker::backgroundLevel() const {
    return percentile(
        {background_.begin(), background_.begin() + static_cast<std::ptrdiff_t>(filled_)},
        kBackgroundQuantile);
}

std::complex<float> ImpulseBlanker::push(std::complex<float> value, double besidePower,
                                         bool couldBeImpulse) {
    bool loud = false;
    if (besidePower < 0) {
        // No measure (time before the stream): it neither is loud nor counts.
    } else if (filled_ >= kLeastBackground) {
        const double level = backgroundLevel();
        loud = level > 0 && ((couldBeImpulse && besidePower > kLoudFactor * level) ||
                             (loudRun_ > 0 && besidePower > kStayLoudFactor * level));
        // A loud block counts towards the background only as loud as the threshold, so
        // that crashes do not lift it while a lasting rise still does, step by step.
        besidePower = std::min(besidePower, kLoudFactor * level);
    }
    if (besidePower >= 0) {
        background_[at_] = besidePower;
        at_ = (at_ + 1) % kBackgroundBlocks;
        filled_ = std::min(filled_ + 1, kBackgroundBlocks);
    }

    loudRun_ = loud ? loudRun_ + 1 : 0;
    queue_.push_back({value, loud});
    // A run of loud blocks longer than an impulse is a signal: it passes.
    if (loudRun_ > kHold)
        for (auto it = queue_.rbegin(); it != queue_.rend() && it->loud; ++it)
            it->loud = false;
    if (queue_.size() <= static_cast<std::size_t>(kHold))
        return 0;
    const Block out = queue_.front();
    queue_.pop_front();
    return out.loud ? std::complex<float>(0) : out.value;
}

} // namespace kestavo::audio
