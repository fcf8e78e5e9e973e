// The stage that cuts the baseband into stretches for the decoder: it watches the keying's
// activity in 100 ms blocks, starts a stretch a little before activity, ends it after a
// pause longer than any inside a line, and cuts one that grows too long at a quiet spell.
// It keeps the baseband of the stretch under way (and a little before it), no more.
#pragma once

#include "audio/listen_policy.h"

#include <complex>
#include <functional>
#include <vector>

namespace kestavo::audio {

class StretchSegmenter {
public:
    /// Called with each stretch [from, to) in baseband samples, as soon as it is cut; the
    /// samples are still kept then (see kept()).
    using StretchSink = std::function<void(long from, long to)>;

    /// What the segmenter needs to know of the stream around it when a stretch starts.
    struct StreamState {
        /// The oldest baseband sample that can still be mixed again.
        long oldestKept = 0;
        /// The tone is not found yet, or was found only just now.
        bool toneJustFound = true;
    };

    StretchSegmenter(const ListenPolicy& policy, double rate, double wpmHint, StretchSink sink);

    /// Takes the next baseband sample.
    void push(std::complex<float> y, const StreamState& stream);

    /// The stream has ended: the stretch under way, if any, goes to the sink.
    void finish();

    /// The unit (baseband samples) of the line heard last, which sets the pause that ends
    /// a stretch and its longest length.
    void setHeardUnit(double unit);
    double heardUnit() const { return unit_; }
    bool heard() const { return heard_; }

    /// Baseband samples taken so far.
    long total() const { return total_; }
    /// The oldest baseband sample kept.
    long keptFrom() const { return bufferStart_; }
    /// The kept baseband [from, to), clipped to what is kept.
    std::vector<std::complex<float>> kept(long from, long to) const;

private:
    ListenPolicy policy_;
    double rate_;
    double wpmHint_;
    StretchSink sink_;
    int subBlock_; // baseband samples in one coherent sum
    long lead_;
    long leadBeforeTone_;
    long tail_;
    long longestStretch_;

    std::vector<std::complex<float>> buffer_;
    long bufferStart_ = 0; // baseband index of buffer_[0]
    long total_ = 0;
    std::complex<float> sub_;
    int subCount_ = 0;
    double blockSum_ = 0;
    double previousLevels_[2] = {1, 1};
    int blockCount_ = 0;
    bool inStretch_ = false;
    long stretchStart_ = 0;
    long lastActive_ = 0;
    long lastKey_ = 0;     // end of the latest 20 ms sum clearly above the noise
    long previousEnd_ = 0; // end of the stretch cut last
    // The 20 ms sums clearly above the noise in the stretch under way: how many, and their
    // summed energy.
    int keyCount_ = 0;
    double keyEnergy_ = 0;
    int quietBlocks_ = 0;
    long quietAt_ = 0; // middle of the latest quiet spell inside the stretch
    double unit_;
    bool heard_ = false;

    void endOfBlock(const StreamState& stream);
    long pause() const;
    long stretchStartFor(long firstActive, const StreamState& stream) const;
    void trim(long keepFrom);
};

} // namespace kestavo::audio
