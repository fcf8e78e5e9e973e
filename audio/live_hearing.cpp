// Listening live, and hearing the last minute again when a station is set aside.
#include "audio/live_hearing.h"

#include "audio/tone/other_stations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kestavo::audio {

namespace {

// The kept stream is heard again this many times faster than it arrives: a minute catches
// up in about 6 s, for a tenth more work beside the listener.
constexpr std::int64_t kCatchUpPace = 10;
// Samples handed to the second listener at a time.
constexpr std::int64_t kAgainBlock = 4096;

// The rate the stream is kept and heard at: the listener's own, when the stream's is higher
// (the listener would resample it to that anyway, and a minute at 48 kHz is six times as
// large); a stream at a lower or an unusable rate is kept and heard as it comes.
double keptRate(double sampleRate) {
    return std::isfinite(sampleRate) && sampleRate > BeaconListener::kHearingRate
               ? BeaconListener::kHearingRate
               : sampleRate;
}

} // namespace

LiveHearing::LiveHearing(double sampleRate, ListenHints hints)
    : rate_(keptRate(sampleRate)), hints_(std::move(hints)), resampler_(sampleRate, rate_),
      kept_(std::max<std::int64_t>(1, std::llround(kKeptSeconds * rate_))) {
    hints_.live = true;
    listener_ = std::make_unique<BeaconListener>(rate_, hints_);
}

void LiveHearing::push(const float* samples, std::size_t count) {
    resampler_.push(samples, count, [this](const float* x, std::size_t n) { hear(x, n); });
}

void LiveHearing::hear(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        kept_.push(samples[i]);
    listener_->push(samples, count);
    collect(*listener_, startSeconds_);
    if (again_)
        catchUp(kCatchUpPace * static_cast<std::int64_t>(count));
    else if (rememberAside(*listener_))
        startAgain();
}

void LiveHearing::finish() {
    resampler_.flush([this](const float* x, std::size_t n) { hear(x, n); });
    if (again_)
        catchUp(std::numeric_limits<std::int64_t>::max());
    listener_->finish();
    collect(*listener_, startSeconds_);
}

std::vector<HeardLine> LiveHearing::takeLines() {
    return std::exchange(lines_, {});
}

void LiveHearing::collect(BeaconListener& listener, double startSeconds) {
    for (HeardLine& line : listener.takeLines()) {
        line.startSeconds += startSeconds;
        line.endSeconds += startSeconds;
        // The beacon and another station may send at the same time: a line overlaps one
        // put out before only when both are the beacon's, or both not.
        const bool beacon = looksLikeBeacon(line.text);
        const bool heardBefore = std::any_of(putOut_.begin(), putOut_.end(), [&](const PutOut& p) {
            return p.beacon == beacon && line.startSeconds < p.endSeconds &&
                   p.startSeconds < line.endSeconds;
        });
        if (heardBefore)
            continue;
        putOut_.push_back({line.startSeconds, line.endSeconds, beacon});
        lines_.push_back(std::move(line));
    }
    // Only lines within the kept stream can be heard again.
    const double oldest = static_cast<double>(kept_.oldest()) / rate_;
    std::erase_if(putOut_, [oldest](const PutOut& p) { return p.endSeconds < oldest; });
}

bool LiveHearing::knownAside(double hz) const {
    return std::any_of(aside_.begin(), aside_.end(),
                       [hz](double known) { return sameStation(known, hz); });
}

bool LiveHearing::rememberAside(const BeaconListener& listener) {
    bool fresh = false;
    for (double hz : listener.otherStationTones())
        if (!knownAside(hz)) {
            aside_.push_back(hz);
            fresh = true;
        }
    return fresh;
}

void LiveHearing::startAgain() {
    ListenHints hints = hints_;
    hints.otherTones.insert(hints.otherTones.end(), aside_.begin(), aside_.end());
    again_ = std::make_unique<BeaconListener>(rate_, hints);
    againNext_ = std::max<std::int64_t>(0, kept_.oldest());
    againStartSeconds_ = static_cast<double>(againNext_) / rate_;
}

void LiveHearing::catchUp(std::int64_t count) {
    // A block longer than the kept stream has pushed out samples not yet heard again: the
    // second listener goes on from the oldest one kept, its clock moved on by the gap.
    if (const std::int64_t lost = kept_.oldest() - againNext_; lost > 0) {
        againNext_ += lost;
        againStartSeconds_ += static_cast<double>(lost) / rate_;
    }
    std::vector<float> block;
    while (count > 0 && againNext_ < kept_.total()) {
        const std::int64_t n = std::min({count, kAgainBlock, kept_.total() - againNext_});
        block.resize(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i)
            block[static_cast<std::size_t>(i)] = kept_.at(againNext_ + i);
        again_->push(block.data(), block.size());
        againNext_ += n;
        count -= n;
        collect(*again_, againStartSeconds_);
    }
    if (againNext_ < kept_.total())
        return;
    // Caught up: the second listener goes on in the first's place. A station it set aside
    // while hearing the kept stream was heard in it, and needs no new hearing; one that the
    // first set aside meanwhile does.
    const bool missed = rememberAside(*listener_);
    listener_ = std::move(again_);
    startSeconds_ = againStartSeconds_;
    rememberAside(*listener_);
    if (missed)
        startAgain();
}

} // namespace kestavo::audio
