// Each bin's own noise floor: a running quantile of its log power.
#include "audio/tone/bin_floors.h"

#include "audio/dsp/baseband_sums.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// Each bin's own noise floor is the kFloorQuantile quantile of its power over the last few
// seconds (steps of kFloorStep in log power a frame): low enough to be a keyed tone's key-up
// frames, which are a fifth or more of the frames of a line. An exponential variable's
// quantile p lies at -ln(1 - p) times its mean.
constexpr double kFloorQuantile = 0.1;
constexpr double kFloorStep = 0.1;
// Above its floor this many frames in a row (half a second; one time in thirty for plain
// noise at the floors' quantile), a bin's floor rises twice as fast, up to 64 times.
constexpr int kFloorRunFrames = 32;
constexpr int kMostDoublings = 6;
// Floors go no lower than this (log power), however long the digital silence.
const double kLeastLogFloor = std::log(1e-30);
const double kLogQuantileToMean = -std::log(-std::log(1 - kFloorQuantile));

} // namespace

BinFloors::BinFloors(int bins) : logFloor(bins, kLeastLogFloor), run_(bins, 0) {}

void BinFloors::follow(const std::vector<float>& power, int first, int last, double least,
                       bool silent) {
    const int bins = last - first + 1;
    if (silent && frames_ >= kFirstFrames) {
        // Digital silence (a clean signal's key-up, say) is below every floor.
        for (int k = first; k <= last; ++k)
            logFloor[k] = std::max(logFloor[k] - kFloorStep * (1 - kFloorQuantile), kLeastLogFloor);
        return;
    }
    if (frames_ < kFirstFrames) {
        // The first frames are kept, and each bin's floor starts at their quantile.
        for (int k = first; k <= last; ++k)
            firstLogs_.push_back(silent ? kLeastLogFloor
                                        : std::log(std::max<double>(power[k], least)));
        if (++frames_ < kFirstFrames)
            return;
        std::vector<double> column(kFirstFrames);
        for (int k = first; k <= last; ++k) {
            for (int f = 0; f < kFirstFrames; ++f)
                column[f] = firstLogs_[static_cast<std::size_t>(f) * bins + (k - first)];
            logFloor[k] = percentile(column, kFloorQuantile) + kLogQuantileToMean;
        }
        firstLogs_ = {};
        return;
    }
    // Then a running quantile of each bin's log power, one small step a frame: down when the
    // frame is below it, up (by kFloorQuantile / (1 - kFloorQuantile) of that) when above. A
    // bin above its floor frame after frame (noise back after digital silence, a receiver
    // switched on) doubles its step up every kFloorRunFrames frames, so that it catches up
    // within seconds.
    for (int k = first; k <= last; ++k) {
        const double lp = std::log(std::max<double>(power[k], least)) + kLogQuantileToMean;
        if (lp < logFloor[k]) {
            logFloor[k] -= kFloorStep * (1 - kFloorQuantile);
            run_[k] = 0;
        } else {
            const int doublings = std::min(++run_[k] / kFloorRunFrames, kMostDoublings);
            logFloor[k] += kFloorStep * kFloorQuantile * double(1 << doublings);
        }
    }
}

} // namespace kestavo::audio
