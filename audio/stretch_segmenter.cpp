// Cutting the baseband into stretches.
#include "audio/stretch_segmenter.h"

#include "audio/keying/timing_estimate.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kestavo::audio {

namespace {

// Activity: coherent sums over 20 ms (ten samples at 500 Hz: a unit at 40 WPM is 30 ms),
// judged over blocks of five of them (100 ms).
constexpr double kSubBlockSeconds = 0.02;
constexpr int kSubBlocksPerBlock = 5;
// A block is active when its mean energy per sum is this far over the noise (1), or the
// last three blocks' mean is this far (a weak signal may not lift one block far enough).
constexpr double kActiveLevel = 3.5;
constexpr double kActiveLevelOfThree = 2.5;
// A 20 ms sum this far above the noise counts as key-down for placing a line's end (a false
// one comes about once a minute)...
constexpr double kKeyLevel = 8;
// ...for a line whose such sums average this much; a weaker one has too few of them, and
// its end is the end of its last active block.
constexpr double kStrongLevel = 32;
constexpr int kLeastKeys = 3;
// A stretch ends this long (s) after its last activity.
constexpr double kTailSeconds = 0.5;
// Longest stretch decoded at once, so memory stays bounded: at most this many seconds and
// this many Morse units (the search's work grows with the units).
constexpr double kLongestStretchSeconds = 150;
constexpr double kLongestStretchUnits = 2400;
// A quiet spell this long (blocks) inside a stretch is where a stretch that grows too long
// is cut, if it lies in the later three quarters of the stretch.
constexpr int kQuietBlocks = 5;
constexpr long kQuietCutShare = 4;
// The unit assumed before any line was heard: 20 WPM.
constexpr double kFirstUnitSeconds = 0.06;
// Without a unit for the line under way nor one heard before, this pause (s) ends a line.
constexpr double kUnknownSpeedPauseSeconds = 1.2;
// The kept baseband before the stretch under way is dropped in pieces of at least this many
// samples (or all of it when the stream is quiet).
constexpr long kTrimPiece = 4096;

} // namespace

StretchSegmenter::StretchSegmenter(const ListenPolicy& policy, double rate, double wpmHint,
                                   StretchSink sink)
    : policy_(policy), rate_(rate), wpmHint_(wpmHint), sink_(std::move(sink)),
      subBlock_(static_cast<int>(std::lround(kSubBlockSeconds * rate))),
      lead_(std::lround(policy.leadSeconds * rate)),
      leadBeforeTone_(std::lround(policy.leadBeforeToneSeconds * rate)),
      tail_(std::lround(kTailSeconds * rate)),
      longestStretch_(static_cast<long>(kLongestStretchSeconds * rate)),
      unit_(kFirstUnitSeconds * rate) {}

void StretchSegmenter::setHeardUnit(double unit) {
    unit_ = unit;
    heard_ = true;
}

std::vector<std::complex<float>> StretchSegmenter::kept(long from, long to) const {
    from = std::max(from, bufferStart_);
    to = std::min(to, total_);
    if (to <= from)
        return {};
    return {buffer_.begin() + (from - bufferStart_), buffer_.begin() + (to - bufferStart_)};
}

void StretchSegmenter::push(std::complex<float> y, const StreamState& stream) {
    buffer_.push_back(y);
    ++total_;
    sub_ += y;
    if (++subCount_ < subBlock_)
        return;
    blockSum_ += std::norm(sub_) / subBlock_;
    if (const double e = std::norm(sub_) / subBlock_; e > kKeyLevel) {
        lastKey_ = total_;
        keyEnergy_ += e;
        ++keyCount_;
    }
    sub_ = 0;
    subCount_ = 0;
    if (++blockCount_ < kSubBlocksPerBlock)
        return;
    endOfBlock(stream);
}

void StretchSegmenter::endOfBlock(const StreamState& stream) {
    const long blockLength = kSubBlocksPerBlock * subBlock_;
    const double level = blockSum_ / kSubBlocksPerBlock;
    const double recent = (level + previousLevels_[0] + previousLevels_[1]) / 3;
    previousLevels_[1] = previousLevels_[0];
    previousLevels_[0] = level;
    const bool active = level > kActiveLevel || recent > kActiveLevelOfThree;
    blockSum_ = 0;
    blockCount_ = 0;

    if (active) {
        if (!inStretch_) {
            inStretch_ = true;
            stretchStart_ = stretchStartFor(total_ - blockLength, stream);
        }
        const bool strong = keyCount_ >= kLeastKeys && keyEnergy_ / keyCount_ > kStrongLevel;
        if (!policy_.endAtLastKey || !strong)
            lastActive_ = total_;
        else if (lastKey_ > total_ - blockLength)
            lastActive_ = lastKey_;
        quietBlocks_ = 0;
    } else if (++quietBlocks_ >= kQuietBlocks) {
        quietAt_ = total_ - quietBlocks_ * blockLength / 2;
    }
    const long longest = std::min(longestStretch_, static_cast<long>(kLongestStretchUnits * unit_));
    if (inStretch_ && total_ - lastActive_ > pause()) {
        const long end = std::min(total_, lastActive_ + tail_);
        sink_(stretchStart_, end);
        inStretch_ = false;
        previousEnd_ = end;
        trim(end - lead_);
    } else if (inStretch_ && total_ - stretchStart_ >= longest) {
        // Cut at the latest quiet spell if there is one in the later part, else here.
        const long cut = quietAt_ > stretchStart_ + longest / kQuietCutShare ? quietAt_ : total_;
        sink_(stretchStart_, cut);
        stretchStart_ = cut;
        trim(cut);
    } else if (!inStretch_) {
        trim(total_ - lead_);
    }
    if (!inStretch_) {
        keyCount_ = 0;
        keyEnergy_ = 0;
    }
}

// The pause that ends a stretch. Of the line under way, its unit is worked out only once a
// pause is long enough to be in question (it may differ from the previous line's, or there
// may be none yet).
long StretchSegmenter::pause() const {
    const long shortest = static_cast<long>(policy_.shortestPauseSeconds * rate_);
    if (!policy_.pauseOfLineUnderWay)
        return std::max<long>(shortest, static_cast<long>(policy_.pauseUnits * unit_));
    if (!inStretch_ || total_ - lastActive_ <= shortest)
        return shortest;
    const long from = std::max(stretchStart_, bufferStart_);
    const std::span<const std::complex<float>> sofar(buffer_.data() + (from - bufferStart_),
                                                     buffer_.data() + buffer_.size());
    double u = estimateUnit(sofar, rate_, wpmHint_);
    if (heard_)
        u = std::max(u, unit_);
    else if (u <= 0)
        return static_cast<long>(kUnknownSpeedPauseSeconds * rate_);
    return std::max(shortest, static_cast<long>(policy_.pauseUnits * u));
}

// Where a stretch starts, given its first active block.
long StretchSegmenter::stretchStartFor(long firstActive, const StreamState& stream) const {
    if (!policy_.leadFromKeptSamples)
        return std::max(bufferStart_, firstActive - lead_);
    return std::max({previousEnd_, firstActive - (stream.toneJustFound ? leadBeforeTone_ : lead_),
                     stream.oldestKept});
}

void StretchSegmenter::trim(long keepFrom) {
    keepFrom = std::clamp(keepFrom, bufferStart_, total_);
    if (keepFrom - bufferStart_ > kTrimPiece || keepFrom == total_) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + (keepFrom - bufferStart_));
        bufferStart_ = keepFrom;
    }
}

void StretchSegmenter::finish() {
    if (inStretch_) {
        sink_(stretchStart_, total_);
        inStretch_ = false;
    }
    trim(total_);
}

} // namespace kestavo::audio
