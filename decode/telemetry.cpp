/*
 * Keeps the decoded values of each frame kind in numbered slots: beginFrame hands out the slot
 * number, and setValue and valueAt take it and refuse one outside the table.
 */
#include "decode/telemetry.h"

#include <limits>

namespace kestavo {

FrameStore::FrameStore(ChannelGroup group)
    : group_(group), limit_(group == ChannelGroup::AS5 ? kAs5CounterLimit
                                                       : std::numeric_limits<std::int64_t>::max()) {
}

std::int64_t FrameStore::beginFrame() {
    // Past 100 the count goes on but fits no slot, so setValue refuses those values; the 32768th
    // AS5 frame gets 32767 again.
    if (counter_ < limit_)
        ++counter_;
    return counter_;
}

bool FrameStore::setValue(std::int64_t slot, int channel, double value) {
    if (!holdsSlot(slot) || channel < firstChannel(group_) || channel > lastChannel(group_))
        return false;
    slots_[static_cast<std::size_t>(slot - 1)][static_cast<std::size_t>(channel)] = value;
    return true;
}

std::optional<double> FrameStore::valueAt(std::int64_t slot, int channel) const {
    // Wider than setValue's test: another group's channel is accepted and reads as its initial
    // 0.0.
    if (!holdsSlot(slot) || channel < 0 || channel >= kChannelCount)
        return std::nullopt;
    return slots_[static_cast<std::size_t>(slot - 1)][static_cast<std::size_t>(channel)];
}

TelemetryStore::TelemetryStore()
    : stores_{FrameStore(ChannelGroup::AS2), FrameStore(ChannelGroup::AS3),
              FrameStore(ChannelGroup::AS4), FrameStore(ChannelGroup::AS5)} {}

} // namespace kestavo
