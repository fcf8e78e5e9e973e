#include "decode/telemetry.h"

#include <gtest/gtest.h>

using namespace kestavo;

TEST(TelemetryStore, StartsEmpty) {
    TelemetryStore store;
    for (ChannelGroup g : kAllGroups) {
        const FrameStore& fs = store.storeOf(g);
        EXPECT_EQ(fs.frameCount(), 0);
        for (int slot = 1; slot <= kSlotCount; ++slot)
            for (int ch = 0; ch < kChannelCount; ++ch)
                ASSERT_EQ(fs.valueAt(slot, ch), 0.0);
    }
}

TEST(TelemetryStore, GroupOfFollowsTheChannelRanges) {
    const struct {
        int channel;
        ChannelGroup group;
    } cases[] = {{0, ChannelGroup::AS2},  {4, ChannelGroup::AS2},  {5, ChannelGroup::AS3},
                 {10, ChannelGroup::AS3}, {11, ChannelGroup::AS4}, {22, ChannelGroup::AS4},
                 {23, ChannelGroup::AS5}, {28, ChannelGroup::AS5}};
    for (const auto& c : cases)
        EXPECT_EQ(groupOf(c.channel), c.group) << c.channel;
    EXPECT_FALSE(groupOf(-1));
    EXPECT_FALSE(groupOf(29));
}

TEST(TelemetryStore, HundredFirstFrameCountsButStoresNothing) {
    TelemetryStore store;
    FrameStore& as2 = store.storeOf(ChannelGroup::AS2);
    for (int i = 1; i <= 100; ++i) {
        const auto slot = as2.beginFrame();
        ASSERT_EQ(slot, i);
        ASSERT_TRUE(as2.setValue(slot, 3, i));
    }
    const auto slot = as2.beginFrame();
    EXPECT_EQ(slot, 101);
    EXPECT_FALSE(as2.setValue(slot, 3, 999.0));
    EXPECT_EQ(as2.frameCount(), 101);
    EXPECT_EQ(as2.valueAt(1, 3), 1.0);
    EXPECT_EQ(as2.valueAt(100, 3), 100.0);
    EXPECT_FALSE(as2.valueAt(101, 3));
    EXPECT_FALSE(as2.valueAt(0, 3));
    EXPECT_EQ(store.storeOf(ChannelGroup::AS3).frameCount(), 0);
}

TEST(TelemetryStore, WritesOutsideTheGroupOrRangeFail) {
    FrameStore as4(ChannelGroup::AS4);
    const auto slot = as4.beginFrame();
    EXPECT_FALSE(as4.setValue(slot, 10, 1.0));
    EXPECT_FALSE(as4.setValue(slot, 23, 1.0));
    EXPECT_FALSE(as4.setValue(slot, 29, 1.0));
    EXPECT_FALSE(as4.setValue(slot, -1, 1.0));
    EXPECT_TRUE(as4.setValue(slot, 11, 1.0));
    EXPECT_TRUE(as4.setValue(slot, 22, 1.0));
    for (int ch = 0; ch < kChannelCount; ++ch)
        EXPECT_EQ(*as4.valueAt(slot, ch), (ch == 11 || ch == 22) ? 1.0 : 0.0) << ch;
    EXPECT_FALSE(as4.valueAt(slot, 29));
}

TEST(TelemetryStore, As5CounterStopsAt32767WhileOthersGoOn) {
    TelemetryStore store;
    FrameStore& as5 = store.storeOf(ChannelGroup::AS5);
    FrameStore& as2 = store.storeOf(ChannelGroup::AS2);
    for (int i = 0; i < 32767; ++i) {
        as5.beginFrame();
        as2.beginFrame();
    }
    EXPECT_EQ(as5.frameCount(), 32767);
    EXPECT_EQ(as5.beginFrame(), 32767);
    EXPECT_EQ(as5.beginFrame(), 32767);
    EXPECT_EQ(as5.frameCount(), 32767);
    EXPECT_EQ(as2.beginFrame(), 32768);
    EXPECT_EQ(as2.beginFrame(), 32769);
}
