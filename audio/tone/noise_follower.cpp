// Following the noise beside the tone.
#include "audio/tone/noise_follower.h"

#include "audio/dsp/baseband_sums.h"

#include <algorithm>

namespace kestavo::audio {

namespace {

// The estimate follows its measure with this gain per frame...
constexpr double kNoiseGain = 0.15;
// ...but a rise of more than this at once...
constexpr double kNoiseRise = 1.5;
// ...of the median of the measures of the latest this many frames (240 ms at 16 ms a frame)
// is followed at once: until the estimate caught up, plain noise would look like a loud
// signal (from digital silence to a receiver's noise, say). A lasting rise is followed eight
// frames (128 ms) late.
constexpr std::size_t kMedianFrames = 15;
// A frame whose measure stands over kImpulseOver times the usual one (10 dB) holds an
// impulse, as long as no more than kImpulseFrames such frames come in a row (a crash of up to
// 20 ms, seen through a 64 ms window, lifts five or six): it does not count, since the
// blanker keeps the impulse out of the baseband. Crashes a few times a second would
// otherwise lift the median now and then, and the signal would seem weaker than it is by
// several dB, varying from line to line. A longer rise counts, this many frames late. The
// usual measure is the kUsualQuantile quantile over the latest kUsualFrames frames (4 s):
// over the quarter of the frames that crashes four times a second lift, and among the noise
// that a fast AGC lets back up between the elements of a strong signal, which is no impulse.
constexpr double kImpulseOver = 10;
constexpr int kImpulseFrames = 8;
constexpr double kUsualQuantile = 0.65;
constexpr std::size_t kUsualFrames = 250;
// A fast AGC behind a strong signal pumps the noise with the keying: down by the signal's
// strength while the key is down, back up between the elements. The median of the latest
// frames then swings from character to character with how much of them was keyed, and with
// it the carrier's level once measured against that noise (by 20 dB after a word space at
// +30 dB): the elements after a pause came out too weak to hear. When the frames keyed down
// all through measure under a fifth of the others' (a steady noise measures the same in
// both, a strong carrier's leakage more while keyed, crashes in either), over the latest
// kKeyingFrames of each (2 s) and with kLeastKeyingFrames of each at least, the noise
// followed is the others': the one between the elements, which the carrier stands over.
constexpr double kPumpedShare = 0.2;
constexpr std::size_t kKeyingFrames = 125;
constexpr std::size_t kLeastKeyingFrames = 16;

} // namespace

void NoiseFollower::Ring::push(double v, bool fill) {
    values[at] = static_cast<float>(v);
    at = (at + 1) % values.size();
    count = std::min(count + 1, values.size());
    if (fill) {
        std::fill(values.begin(), values.end(), static_cast<float>(v));
        count = values.size();
    }
}

double NoiseFollower::Ring::quantile(double q, std::vector<float>& scratch) const {
    scratch.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
    return quantileInPlace(scratch, q);
}

NoiseFollower::NoiseFollower()
    : counted_(kMedianFrames), usual_(kUsualFrames), keyedDown_(kKeyingFrames),
      keyedUp_(kKeyingFrames) {}

void NoiseFollower::follow(double measure, bool silent, bool restart, bool keyed) {
    if (silent) {
        impulseRun_ = 0;
        return;
    }
    usual_.push(measure, restart);
    const double usual = usual_.quantile(kUsualQuantile, scratch_);
    impulseRun_ = measure > kImpulseOver * usual ? impulseRun_ + 1 : 0;
    if (impulseRun_ > 0 && impulseRun_ <= kImpulseFrames)
        return;
    counted_.push(measure, restart);
    if (restart) {
        keyedDown_.clear();
        keyedUp_.clear();
    }
    (keyed ? keyedDown_ : keyedUp_).push(measure, false);
    double typical = counted_.quantile(0.5, scratch_); // the median
    if (keyedDown_.count >= kLeastKeyingFrames && keyedUp_.count >= kLeastKeyingFrames) {
        const double up = keyedUp_.quantile(0.5, scratch_);
        if (keyedDown_.quantile(0.5, scratch_) < kPumpedShare * up)
            typical = std::max(typical, up);
    }
    noise_ = noise_ > 0 && !restart
                 ? std::max(noise_ + kNoiseGain * (typical - noise_), typical / kNoiseRise)
                 : typical;
}

} // namespace kestavo::audio
