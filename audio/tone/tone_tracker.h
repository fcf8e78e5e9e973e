// The stage that finds the beacon's tone: the keyed carrier in the search band (200 to
// 3,500 Hz), followed through its drift, and the noise beside it. Works on 8 kHz audio, one
// short-time spectrum every kHop samples, and keeps what it found for each frame so that the
// mixer, running behind it, mixes with the tone as known later.
#pragma once

#include "audio/tone/bin_floors.h"
#include "audio/tone/frame_history.h"
#include "audio/tone/noise_follower.h"
#include "audio/tone/other_stations.h"
#include "audio/tone/power_spectrum.h"
#include "audio/tone/tone_hops.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestavo::audio {

class ToneTracker {
public:
    static constexpr double kRate = 8000;
    static constexpr int kFftSize = 512;
    static constexpr int kHop = 128;

    /// The spectrum frame centred nearest input sample number `sample`.
    static std::int64_t frameAt(std::int64_t sample) {
        return std::max<std::int64_t>(0, (sample - kFftSize / 2) / kHop);
    }

    /// hintHz: a tone the caller expects (0: none). maxHz: highest tone worth searching
    /// (below half the source's sample rate).
    ToneTracker(double hintHz, double maxHz);
    ~ToneTracker();
    ToneTracker(const ToneTracker&) = delete;
    ToneTracker& operator=(const ToneTracker&) = delete;

    /// Analyses one spectrum frame from kFftSize samples (the newest last); frames are
    /// numbered from 0 in the order given.
    void analyse(const float* window);

    /// Frames analysed so far.
    std::int64_t frames() const { return frames_; }

    /// The tone (Hz) and the noise variance of one real 8 kHz sample near the tone, as
    /// known now for an earlier frame (kept for the last two minutes; older frames give
    /// the oldest kept, newer the newest).
    double toneAt(std::int64_t frame) const;
    double noiseAt(std::int64_t frame) const;
    /// The tone averaged over a quarter of a second either side of a frame, as known now; where
    /// the carrier had hopped away from it for a moment, the tone it hopped to.
    double smoothToneAt(std::int64_t frame) const;

    /// True once a keyed tone stands out of the noise.
    bool locked() const { return locked_; }
    /// The frame at which the tone was last found (locked, or moved to a better one); -1
    /// before that.
    std::int64_t foundAt() const { return foundAt_; }
    double currentTone() const { return tone_; }

    /// Another station was heard at `hz`: from now on, for a while, any other keyed tone in
    /// the band is followed rather than it.
    void setAside(double hz) { others_.setAside(hz, frames_); }
    /// The beacon was heard at `hz`: it is not set aside.
    void beaconHeardAt(double hz) { others_.clearNear(hz); }
    /// A tone known to be another station's from the start (the stream heard before).
    void keepAside(double hz) { others_.keepAside(hz); }
    /// Every tone set aside so far, once each.
    const std::vector<double>& setAsideTones() const { return others_.everSetAside(); }

private:
    PowerSpectrum spectrum_;
    std::vector<float> hann_;
    float windowPower_ = 0; // sum of the squared window
    int firstBin_ = 0;
    int lastBin_ = 0;
    double hintHz_ = 0;
    std::vector<float> power_;
    std::vector<float> scratch_;
    std::vector<double> mean1_;
    std::vector<double> meanLevel_;         // as mean1_, without the cap
    std::vector<double> recentLevel_;       // as meanLevel_, over the latest half second
    std::vector<std::int64_t> activeSince_; // frame each bin started keying; -1: quiet
    std::int64_t lastKeyed_ = 0;            // the followed tone's latest key-down frame
    std::vector<double> mean2_;
    std::vector<double> score_;
    BinFloors floors_;
    OtherStations others_;
    double unbias_ = 1;
    bool locked_ = false;
    double tone_ = 0;
    double drift_ = 0; // Hz per frame
    NoiseFollower noiseFollower_;
    int betterFor_ = 0;
    double peakLevel_ = 0; // the strongest recent frame's peak over the noise
    std::int64_t foundAt_ = -1;
    int foundReach_ = 0; // frames back to which the tone found holds
    std::int64_t frames_ = 0;

    // Ring of per-frame results: 131 s, as long as the longest line is kept for mixing it
    // again.
    static constexpr int kHistory = 8192;
    FrameHistory toneHistory_;
    FrameHistory noiseHistory_;
    ToneHops hops_;
    double binHz() const { return kRate / kFftSize; }
    double peakNear(double hz, double& peakPower) const;
    /// The largest of `level` over bin k and its two neighbours.
    double largestAround(const std::vector<double>& level, int k) const;
    double plateauCentre(int bestBin) const;
    double toneAround(int bestBin, double floor) const;
    /// The tone a carrier as strong as the one followed has hopped to in this frame; 0: none.
    double hopFrom(const std::function<double(int)>& floorAt) const;
};

} // namespace kestavo::audio
