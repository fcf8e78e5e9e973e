// Finding and following the tone, and measuring the noise.
#include "audio/tone/tone_tracker.h"

#include "audio/dsp/baseband_sums.h"
#include "audio/dsp/hann_window.h"
#include "audio/tone/bin_peaks.h"
#include "audio/tone/search_band.h"
#include "audio/tone/side_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestavo::audio {

namespace {

// Keyed-carrier statistics are averaged over about this long.
constexpr double kSearchSeconds = 4.0;
// A keyed tone is declared when its excess variance (in units of the noise power per bin,
// squared) reaches this.
constexpr double kLockScore = 3.0;
// Excess variance over squared level below which a carrier counts as less than keyed.
constexpr double kKeyedRatio = 0.2;
// Per-frame power (over the noise) that counts as key-down for following the drift.
constexpr double kTrackPower = 8.0;
constexpr double kTrackGain = 0.12;
// The drift (Hz per frame) follows the misfit of those frames with this gain, and leaks
// back towards none by this share a frame: a Doppler curve's 30 Hz/s then leaves the tone
// about a fifth of the lag it had without. A frame misfits by no more than kDriftErrorHz
// for it (a static crash's peak lies anywhere near the tone), and the drift stays within
// kMaxDriftHzPerSecond (a satellite's at UHF stays within it).
constexpr double kDriftGain = 0.001;
constexpr double kDriftLeak = 0.002;
constexpr double kDriftErrorHz = 5;
constexpr double kMaxDriftHzPerSecond = 50;
// Without key-down frames the drift fades over this long (s): through a pause between lines,
// not for minutes of noise.
constexpr double kDriftHoldSeconds = 10;
// The strongest recent frame's level decays by this each frame (by half in about 2 s).
constexpr double kPeakLevelDecay = 0.995;
// Frames at least this share of that level count as key-down all through.
constexpr double kFullFrame = 0.5;
// After a tone is found, it is followed this long (s) before its history stays as it is.
constexpr double kSettleSeconds = 1.0;
// The tone to mix with is averaged over this many frames either side (a quarter of a
// second): the frame-to-frame jitter of the peak would turn the phase within an element.
constexpr int kSmoothFrames = 16;
// Tones further apart than this (Hz) within those frames are a step, not jitter.
constexpr double kStepHz = 20;
// A frame whose mean power per bin is below this holds digital silence (below the last bit
// of 24-bit audio). Its bins would average as less than the noise floor, and the noise
// coming back would then look like a keyed carrier everywhere; it says nothing of the noise
// beside the tone either.
constexpr double kSilentPower = 1e-13;

// The band searched reaches at least this high, however low the source's sample rate.
constexpr double kLowestTop = 400.0;
// A hinted tone's bins, this far either side (Hz), score this much more.
constexpr double kHintReachHz = 100;
constexpr double kHintFavour = 1.5;
// No tone is declared in the first seconds (the averages are not yet steady).
constexpr double kWarmSeconds = 1.5;
// Before a tone is found and without a hint, the mixer is tuned to this.
constexpr double kDefaultToneHz = 1000.0;
// A better tone takes over once it has been better for this long (s)...
constexpr double kBetterForSeconds = 2.0;
// ...and holds back to this long before the take-over (s).
constexpr double kTakeOverReachSeconds = 2.5;
// A better tone must lie this many bins away, and score this many times as well.
constexpr int kTakeOverBins = 3;
constexpr double kTakeOverScore = 3;
// A retune: the tone followed falls silent and another, as strong, starts keying at once.
// The operator moved the receiver (or the station its transmitter); the spectrum's 4 s
// averages take seconds to tell, so this is looked for on the bins' levels over the latest
// kRecentSeconds. A tone counts as silent after kQuietSeconds without a key-down frame
// (within a character or two of the step: the new tone's elements are lost until it is
// followed; a word space at 14 WPM is as long, and the beacon's own tone, keying all along,
// never passes for a new one below), a bin as keying from when its recent level passes
// kRecentKeyedLevel (6 dB: a keyed carrier at 12 dB and half its time down) until it falls
// under kRecentQuietLevel (near the noise: its word spaces do not end it). The new tone must
// have started keying within kStepMarginSeconds of the old one's last key-down (another
// station keying all along does not take over in the beacon's pauses), be kQuietOver times
// as strong lately as the old tone's bins and at least kQuietShare of the old tone's level
// (a codec's artefacts, appearing where the tone leaves bits free, are weaker), and stay so
// for kQuietBetterForSeconds.
constexpr double kRecentSeconds = 0.5;
constexpr double kQuietSeconds = 0.6;
constexpr double kRecentKeyedLevel = 4.0;
constexpr double kRecentQuietLevel = 1.5;
// ...or, beside a strong tone, over this share of its strongest recent frame's level (20 dB
// under it) and under this share (30 dB under it).
constexpr double kRecentKeyedShare = 1e-2;
constexpr double kRecentQuietShare = 1e-3;
constexpr double kStepMarginSeconds = 0.5;
constexpr double kQuietOver = 4.0;
constexpr double kQuietShare = 0.5;
constexpr double kQuietBetterForSeconds = 0.5;
// The new tone began keying lately: its level over the averages' 4 s is under this share of
// its level over the latest half second (a retune's new tone, keyed for a second or so,
// stands at a fifth to a third; another station keying all along at about one).
constexpr double kNewToneShare = 0.5;
// A clean synthetic tone has next to no noise: the signal-to-noise ratio is capped at 60 dB...
constexpr double kLeastNoiseShare = 1e-6;
// ...and a bin's level in the averages at 30 dB over the noise, so that a burst of clicks
// does not outweigh a keyed tone in the averages for long.
constexpr double kLevelCap = 1e3;

// A bin whose floor is less than this share of the highest within kSkirtBins either side is
// on a filter's skirt (a tenth: ten times the floors' own jitter of about 1 dB).
const double kLogSkirtShare = std::log(0.1);
constexpr int kSkirtBins = 3;
// The receiver's passband floor is this quantile of the bins' floors (a 250 Hz CW filter
// spans 7 % of the band searched), and a bin whose floor lies under this share of it (30 dB)
// is outside the passband.
constexpr double kPassbandQuantile = 0.95;
const double kLogStopBandShare = std::log(1e-3);

} // namespace

ToneTracker::ToneTracker(double hintHz, double maxHz)
    : spectrum_(kFftSize), hann_(hannWindow(kFftSize)), floors_(kFftSize / 2 + 1),
      toneHistory_(kHistory), noiseHistory_(kHistory), hops_(kHistory, binHz(), kHop / kRate) {
    for (int i = 0; i < kFftSize; ++i)
        windowPower_ += hann_[i] * hann_[i];
    const double top = std::clamp(maxHz, kLowestTop, kHighestToneHz);
    firstBin_ = static_cast<int>(std::ceil(kLowestToneHz / binHz()));
    lastBin_ = static_cast<int>(std::floor(top / binHz()));
    if (std::isfinite(hintHz) && hintHz >= kLowestToneHz && hintHz <= top)
        hintHz_ = hintHz;
    const int bins = kFftSize / 2 + 1;
    power_.assign(bins, 0);
    mean1_.assign(bins, 0);
    meanLevel_.assign(bins, 0);
    recentLevel_.assign(bins, 0);
    activeSince_.assign(bins, -1);
    mean2_.assign(bins, 0);
    score_.assign(bins, 0);
    tone_ = hintHz_ > 0 ? hintHz_ : kDefaultToneHz;
}

ToneTracker::~ToneTracker() = default;

double ToneTracker::peakNear(double hz, double& peakPower) const {
    return strongestPeakNear(power_, firstBin_, lastBin_, binHz(), hz, peakPower);
}

double ToneTracker::largestAround(const std::vector<double>& level, int k) const {
    double m = 0;
    for (int d = -1; d <= 1; ++d)
        m = std::max(m, level[std::clamp(k + d, firstBin_, lastBin_)]);
    return m;
}

double ToneTracker::plateauCentre(int bestBin) const {
    return scorePlateauCentre(score_, firstBin_, lastBin_, bestBin, binHz());
}

double ToneTracker::toneAround(int bestBin, double floor) const {
    const double centre = plateauCentre(bestBin);
    // The peak of this frame's spectrum near it is closer still, if the tone is on now.
    double peak = 0;
    const double hz = peakNear(centre, peak);
    return peak / floor > kTrackPower ? hz : centre;
}

double ToneTracker::hopFrom(const std::function<double(int)>& floorAt) const {
    // A hop stands as strong as the tone's own key-down frames; tone_hops.h tells the rest.
    double power = 0;
    const double hz = strongestPeakBeside(power_, firstBin_, lastBin_, binHz(), tone_, -1,
                                          ToneHops::kMostBins, power);
    const double level = power / floorAt(static_cast<int>(std::lround(hz / binHz())));
    const bool strong = level > kTrackPower && level >= kFullFrame * peakLevel_;
    return strong && hops_.isHop(hz, level, tone_) && !others_.setAsideAt(hz, frames_) ? hz : 0;
}

void ToneTracker::analyse(const float* window) {
    spectrum_.compute(window, hann_, firstBin_ - 1, lastBin_ + 1, power_);

    // The noise floor across the band: the median of an exponential variable is ln 2 times
    // its mean, and a tone or two hardly move it.
    double bandMean = 0;
    for (int k = firstBin_; k <= lastBin_; ++k)
        bandMean += power_[k];
    bandMean /= (lastBin_ - firstBin_ + 1);
    const bool silent = bandMean < kSilentPower;
    scratch_.assign(power_.begin() + firstBin_, power_.begin() + lastBin_ + 1);
    const double least = std::max(bandMean * kLeastNoiseShare, 1e-30);
    const double bandFloor = std::max(medianOf(scratch_) / std::log(2.0), least);
    const bool floorsKnown = floors_.known();
    floors_.follow(power_, firstBin_, lastBin_, least, silent);
    const bool floorsJustStarted = !floorsKnown && floors_.known();
    // Digital silence, and the first frames before the floors are known, count as the noise
    // floor exactly.
    const bool asNoise = silent || !floors_.known();
    // Each bin's noise: the band's, or where the bin's own floor, learnt from its quietest
    // frames, stands above it, the bin's own: a receiver's filter may leave most of the band
    // near silence (a CW filter), and a steady carrier's bin is then its own floor and never
    // looks keyed.
    const auto floorAt = [&](int k) {
        return std::max(bandFloor, std::exp(floors_.logFloor[std::clamp(k, firstBin_, lastBin_)]));
    };

    // A bin whose floor lies far below its neighbours' is on a filter's skirt: its power is
    // mostly what the window leaks from them, far from the exponential law of plain noise,
    // and no tone an operator tunes in sits there. So is a bin whose floor lies far below
    // the receiver's passband, out in the silence a narrow filter leaves: a keyed tone's
    // leakage there rises and falls with its keying by thousands of times that silence. Both
    // count as plain noise.
    double passbandLogFloor = -std::numeric_limits<double>::infinity();
    if (floors_.known()) {
        scratch_.assign(floors_.logFloor.begin() + firstBin_,
                        floors_.logFloor.begin() + lastBin_ + 1);
        passbandLogFloor = quantileInPlace(scratch_, kPassbandQuantile);
    }
    const auto onSkirt = [&](int k) {
        double top = floors_.logFloor[k];
        for (int d = -kSkirtBins; d <= kSkirtBins; ++d)
            top = std::max(top, floors_.logFloor[std::clamp(k + d, firstBin_, lastBin_)]);
        return floors_.logFloor[k] < top + kLogSkirtShare ||
               floors_.logFloor[k] < passbandLogFloor + kLogStopBandShare;
    };

    const double alpha = kHop / ToneTracker::kRate / kSearchSeconds;
    // Beside a strong tone its keying's sidebands and the window's leakage stand well over
    // the noise: the levels that count as keying and as quiet rise with the tone's own.
    const double keyedLevel = std::max(kRecentKeyedLevel, kRecentKeyedShare * peakLevel_);
    const double quietLevel = std::max(kRecentQuietLevel, kRecentQuietShare * peakLevel_);
    for (int k = firstBin_; k <= lastBin_; ++k) {
        const double floor = floorAt(k);
        const bool noise = asNoise || onSkirt(k);
        const double q = noise ? 1.0 : std::min(power_[k] / floor, kLevelCap);
        const double level = noise ? 1.0 : power_[k] / floor;
        meanLevel_[k] += alpha * (level - meanLevel_[k]);
        recentLevel_[k] += kHop / ToneTracker::kRate / kRecentSeconds * (level - recentLevel_[k]);
        if (recentLevel_[k] < quietLevel)
            activeSince_[k] = -1;
        else if (activeSince_[k] < 0 && recentLevel_[k] > keyedLevel)
            activeSince_[k] = frames_;
        mean1_[k] += alpha * (q - mean1_[k]);
        mean2_[k] += alpha * (q * q - mean2_[k]);
    }
    // The averages start from zero; this undoes that start's pull, so that the first
    // seconds do not look like a carrier switching on.
    unbias_ = unbias_ * (1 - alpha);
    const double correction = 1 / (1 - unbias_);
    // Excess variance over what a steady carrier of the same mean power would show: a keyed
    // carrier has plenty, a steady one and plain noise none.
    int bestBin = firstBin_;
    int quietBin = -1;
    for (int k = firstBin_; k <= lastBin_; ++k) {
        double s = 0;
        double level = 0;
        for (int d = -1; d <= 1; ++d) {
            const int b = std::clamp(k + d, firstBin_, lastBin_);
            const double m = mean1_[b] * correction;
            // A bin below the noise (a receiver's filter skirt) holds no carrier: it counts as
            // plain noise, not as one whose variance a carrier's would exceed.
            s += mean2_[b] * correction - m * m - (2 * std::max(m, 1.0) - 1);
            level += m;
        }
        // A steady carrier shows some excess too, from the frame-to-frame jitter of the
        // noise floor, but only a tiny fraction of its squared level; a keyed one shows
        // about its squared level.
        const double ratio = s / std::max(level * level / 3, 1.0);
        if (ratio < kKeyedRatio) {
            const double f = std::max(ratio, 0.0) / kKeyedRatio;
            s *= f * f * f;
        }

        if (hintHz_ > 0 && std::abs(k * binHz() - hintHz_) < kHintReachHz)
            s *= kHintFavour;
        score_[k] = s;
        const bool best = s > score_[bestBin];
        const bool loudest =
            s > kLockScore && (quietBin < 0 || recentLevel_[k] > recentLevel_[quietBin]);
        if ((best || loudest) && !others_.setAsideAt(k * binHz(), frames_)) {
            if (best)
                bestBin = k;
            if (loudest)
                quietBin = k;
        }
    }

    const double warmFrames = kWarmSeconds * kRate / kHop;
    // The frames back to which the noise measured now holds: those a tone just found, or
    // still settling, holds for.
    std::int64_t noiseReach = 0;
    double hop = 0;
    bool keyedFrame = false;
    if (!locked_) {
        if (frames_ >= warmFrames && score_[bestBin] > kLockScore) {
            tone_ = toneAround(bestBin, floorAt(bestBin));
            locked_ = true;
            foundAt_ = frames_;
            lastKeyed_ = frames_;
            foundReach_ = kHistory;
            toneHistory_.backfill(foundReach_, tone_);
            noiseReach = foundReach_;
        } else if (frames_ >= warmFrames) {
            tone_ = hintHz_ > 0 ? hintHz_ : bestBin * binHz();
        }
    } else {
        double peak;
        const double hz = peakNear(tone_, peak);
        // Only frames about as strong as the strongest lately move the tone: a frame that
        // holds just the edge of an element shows a peak pulled off the tone.
        const double level = peak / floorAt(static_cast<int>(std::lround(hz / binHz())));
        peakLevel_ = std::max(level, peakLevel_ * kPeakLevelDecay);
        hop = hopFrom(floorAt);
        keyedFrame = level > kTrackPower && level >= kFullFrame * peakLevel_;
        if (keyedFrame) {
            hops_.followKeyed(hz, firstBin_, lastBin_,
                              [&](int k) { return power_[k] / floorAt(k); });
            const double e = hz - tone_;
            tone_ += kTrackGain * e;
            lastKeyed_ = frames_;
            const double most = kMaxDriftHzPerSecond * kHop / kRate;
            drift_ = std::clamp((1 - kDriftLeak) * drift_ +
                                    kDriftGain * std::clamp(e, -kDriftErrorHz, kDriftErrorHz),
                                -most, most);
        } else {
            // Without key-down frames the drift fades over kDriftHoldSeconds: a Doppler curve
            // goes on while the beacon is silent, but a drift learnt wrongly (from noise)
            // must not carry the tone away.
            drift_ *= 1 - kHop / kRate / kDriftHoldSeconds;
        }
        // The drift carries the tone on between elements and lines too.
        tone_ += drift_;
        tone_ = std::clamp(tone_, firstBin_ * binHz(), lastBin_ * binHz());
        const int here = static_cast<int>(std::lround(tone_ / binHz()));
        // A clean keyed tone's sidebands may vary more than the tone itself, but are never
        // as strong: a tone's level is the largest of its bin and their neighbours'.
        // Any keyed tone takes over from another station's; a tone takes over from the one
        // followed only by being both more clearly keyed and stronger. A tone that would
        // settle on one kept aside for the whole stream (another station's key clicks, say)
        // does not. (One set aside only lately may be the beacon's old tone after a retune.)
        const bool setAside = others_.setAsideAt(tone_, frames_);
        const double centre = plateauCentre(bestBin);
        // The averages lag a drifting tone: a peak left on the tone's own trail over their
        // time is the tone followed, not another. (The trail is looked up only for a peak
        // away from the tone.)
        const double reach = kTakeOverBins * binHz();
        double trailLow = 0;
        double trailHigh = -1;
        const auto offTrail = [&](double hz) {
            if (std::abs(hz - tone_) <= reach)
                return false;
            if (trailHigh < trailLow)
                toneHistory_.span(static_cast<std::int64_t>(kSearchSeconds * kRate / kHop), tone_,
                                  trailLow, trailHigh);
            return hz < trailLow - reach || hz > trailHigh + reach;
        };
        bool quiet = false;
        if (frames_ - lastKeyed_ > kQuietSeconds * kRate / kHop && quietBin >= 0) {
            const double quietCentre = plateauCentre(quietBin);
            const double lately = largestAround(recentLevel_, quietBin);
            quiet = offTrail(quietCentre) && !others_.keptAsideNear(quietCentre) &&
                    lately > kRecentKeyedLevel &&
                    lately > kQuietOver * largestAround(recentLevel_, here) &&
                    lately > kQuietShare * largestAround(meanLevel_, here) &&
                    activeSince_[quietBin] >= lastKeyed_ - kStepMarginSeconds * kRate / kHop &&
                    largestAround(meanLevel_, quietBin) < kNewToneShare * lately;
        }
        if (quiet)
            ++betterFor_;
        else if (offTrail(centre) && score_[bestBin] > kLockScore &&
                 !others_.keptAsideNear(centre) &&
                 (setAside ||
                  (score_[bestBin] > kTakeOverScore * std::max(score_[here], 0.0) &&
                   largestAround(meanLevel_, bestBin) > largestAround(meanLevel_, here))))
            ++betterFor_;
        else
            betterFor_ = 0;
        const int candidate = quiet ? quietBin : bestBin;
        const double needed = quiet ? kQuietBetterForSeconds : kBetterForSeconds;
        const double found =
            betterFor_ > needed * kRate / kHop ? toneAround(candidate, floorAt(candidate)) : 0;
        if (found > 0 && others_.keptAsideNear(found))
            betterFor_ = 0;
        else if (found > 0) {
            tone_ = found;
            drift_ = 0;
            foundAt_ = frames_;
            // After a retune the new tone holds from the old one's last key-down on.
            foundReach_ = quiet ? static_cast<int>(frames_ - lastKeyed_ - 1)
                                : static_cast<int>(kTakeOverReachSeconds * kRate / kHop);
            lastKeyed_ = frames_;
            toneHistory_.backfill(foundReach_, tone_);
            noiseReach = foundReach_;
            betterFor_ = 0;
        } else if (frames_ - foundAt_ < kSettleSeconds * kRate / kHop) {
            // Settling on a tone just found: what it settles on holds for the frames it was
            // found for too, and so does the noise beside it.
            toneHistory_.backfill(foundReach_ + (frames_ - foundAt_), tone_);
            noiseReach = foundReach_ + (frames_ - foundAt_);
        }
    }

    // Noise beside the tone, per real sample.
    const double side = noiseBesideTone(power_, floors_, firstBin_, lastBin_, binHz(), tone_,
                                        bandFloor, least, scratch_);
    const double perSample = side / windowPower_;
    noiseFollower_.follow(perSample, silent, floorsJustStarted, keyedFrame);
    const double noise = noiseFollower_.noise();

    toneHistory_.record(tone_);
    noiseHistory_.record(noise);
    hops_.record(hop);
    // The first noise measured with the bins' floors holds for the frames before them too:
    // beside the tone alone, a filtered receiver's noise would have seemed far too low there.
    // So does the noise beside a tone found, while it settles, for the frames the tone holds
    // for: the noise measured there before was beside another (1 kHz, the band's best bin,
    // a tone taken for the beacon in error), which behind a CW filter may lie on its silent
    // skirt, and a line mixed against that noise drowned in it.
    if (floorsJustStarted)
        noiseHistory_.backfill(BinFloors::kFirstFrames, noise);
    if (noiseReach > 0)
        noiseHistory_.backfill(noiseReach, noise);
    ++frames_;
}

double ToneTracker::toneAt(std::int64_t frame) const {
    return toneHistory_.at(frame, tone_);
}

double ToneTracker::smoothToneAt(std::int64_t frame) const {
    if (const double hop = hops_.at(frame, kSmoothFrames, kStepHz); hop > 0)
        return hop;
    // A step (a retune, a tone taken over) is kept sharp.
    return toneHistory_.smoothAt(frame, kSmoothFrames, kStepHz, tone_);
}

double ToneTracker::noiseAt(std::int64_t frame) const {
    return noiseHistory_.at(frame, 1);
}

} // namespace kestavo::audio
