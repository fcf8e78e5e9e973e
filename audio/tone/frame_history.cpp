// The tracker's per-frame ring.
#include "audio/tone/frame_history.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

void FrameHistory::record(double value) {
    slot(frames_) = static_cast<float>(value);
    ++frames_;
}

void FrameHistory::backfill(std::int64_t count, double value) {
    count = std::min({count, frames_, size()});
    for (std::int64_t i = 1; i <= count; ++i)
        slot(frames_ - i) = static_cast<float>(value);
}

double FrameHistory::at(std::int64_t frame, double none) const {
    if (frames_ == 0)
        return none;
    return slot(std::clamp(frame, oldest(), frames_ - 1));
}

double FrameHistory::smoothAt(std::int64_t frame, int reach, double stepApart, double none) const {
    if (frames_ == 0)
        return none;
    const std::int64_t first = std::clamp(frame - reach, oldest(), frames_ - 1);
    const std::int64_t last = std::clamp(frame + reach, oldest(), frames_ - 1);
    const double here = slot(std::clamp(frame, oldest(), frames_ - 1));
    double sum = 0;
    int count = 0;
    for (std::int64_t f = first; f <= last; ++f)
        if (const double v = slot(f); std::abs(v - here) < stepApart) {
            sum += v;
            ++count;
        }
    return count > 0 ? sum / count : here;
}

void FrameHistory::span(std::int64_t count, double current, double& low, double& high) const {
    low = high = current;
    count = std::min({count, frames_, size()});
    for (std::int64_t i = 1; i <= count; ++i) {
        const double v = slot(frames_ - i);
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

} // namespace kestavo::audio
