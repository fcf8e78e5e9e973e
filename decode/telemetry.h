// The telemetry store: the channel numbering, the four frame kinds that carry
// values, and the fixed-capacity history of decoded frames of each kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kestavo {

/// Number of telemetry channels, numbered 0 to 28.
inline constexpr int kChannelCount = 29;
/// Number of record slots in each frame store, numbered 1 to 100.
inline constexpr int kSlotCount = 100;
/// The AS5 frame counter is a 16-bit signed integer and stops here.
inline constexpr std::int64_t kAs5CounterLimit = 32767;

/// The four frame kinds that carry channel values, named after their tags.
enum class ChannelGroup : std::uint8_t { AS2 = 0, AS3 = 1, AS4 = 2, AS5 = 3 };

inline constexpr int kGroupCount = 4;
inline constexpr std::array<ChannelGroup, kGroupCount> kAllGroups{
    ChannelGroup::AS2, ChannelGroup::AS3, ChannelGroup::AS4, ChannelGroup::AS5};

/// First channel of a group.
constexpr int firstChannel(ChannelGroup g) {
    constexpr std::array<int, kGroupCount> first{0, 5, 11, 23};
    return first[static_cast<int>(g)];
}

/// Last channel of a group (inclusive).
constexpr int lastChannel(ChannelGroup g) {
    constexpr std::array<int, kGroupCount> last{4, 10, 22, 28};
    return last[static_cast<int>(g)];
}

/// The frame tag of a group: "AS2" to "AS5".
constexpr const char* groupTag(ChannelGroup g) {
    constexpr std::array<const char*, kGroupCount> tags{"AS2", "AS3", "AS4", "AS5"};
    return tags[static_cast<int>(g)];
}

/// The group that carries a channel; empty for a number outside 0 to 28.
constexpr std::optional<ChannelGroup> groupOf(int channel) {
    if (channel < 0 || channel >= kChannelCount)
        return std::nullopt;
    for (ChannelGroup g : kAllGroups)
        if (channel <= lastChannel(g))
            return g;
    return std::nullopt;
}

/// Twenty-nine values indexed by channel number; one frame fills only its group's channels.
using TelemetryRecord = std::array<double, kChannelCount>;

/// The decoded frames of one kind: slots 1 to 100 and a frame counter that counts on past 100.
class FrameStore {
public:
    explicit FrameStore(ChannelGroup group);

    ChannelGroup group() const { return group_; }

    /// Raises the frame counter and returns it: the slot for this frame's values.
    /// The AS5 counter stays at 32767 once there and returns 32767.
    std::int64_t beginFrame();

    /// Writes one value. Fails (returns false, writes nothing) for a slot outside 1 to 100
    /// or a channel outside this store's group.
    bool setValue(std::int64_t slot, int channel, double value);

    /// The value in a slot, or nothing for a slot outside 1 to 100 or a channel outside 0 to 28.
    std::optional<double> valueAt(std::int64_t slot, int channel) const;

    /// How many frames of this kind have been recognised (repeats counted).
    std::int64_t frameCount() const { return counter_; }

    /// True when a slot number lies within the store's capacity.
    static constexpr bool holdsSlot(std::int64_t slot) { return slot >= 1 && slot <= kSlotCount; }

private:
    ChannelGroup group_;
    std::int64_t counter_ = 0;
    std::int64_t limit_;
    std::array<TelemetryRecord, kSlotCount> slots_{};
};

/// The four frame stores, one per group. One per application, never cleared.
class TelemetryStore {
public:
    TelemetryStore();

    FrameStore& storeOf(ChannelGroup g) { return stores_[static_cast<int>(g)]; }
    const FrameStore& storeOf(ChannelGroup g) const { return stores_[static_cast<int>(g)]; }

private:
    std::array<FrameStore, kGroupCount> stores_;
};

} // namespace kestavo
