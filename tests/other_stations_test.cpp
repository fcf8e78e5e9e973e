// Tests of telling the beacon from other stations: which heard lines are plainly another
// station's, how long and how near a tone stays set aside, and a tracker that follows the
// beacon once the stronger station beside it is set aside.
#include "audio/other_stations.h"
#include "audio/synth/receiver_zoo.h"
#include "audio/tone_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;

std::vector<float> sureOf(const std::string& text, float confidence) {
    return std::vector<float>(text.size(), confidence);
}

TEST(OtherStations, OnlyALongSurePlainLineIsAnotherStations) {
    struct Case {
        const char* text;
        float confidence;
        bool other;
    };
    const Case cases[] = {
        {"CQ CQ DE PA3XYZ PA3XYZ K", 0.99f, true},
        {"CQ CQ DE PA3XYZ PA3XYZ K", 0.6f, false}, // read into the noise, maybe
        {"DE PA3XYZ", 0.99f, false},               // too short to tell
        {"AS1 HELLO FROM ORBIT", 0.99f, false},
        {"A S 5 7 C A 7 7 4 4 8 1 5 B D 3 D 2", 0.99f, false}, // a beacon line, blanks and all
        {"AS57CA7744815BD3D2", 0.99f, false},
        {"AS97CA7744815BD3D2", 0.99f, true}, // no beacon tag
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOtherStationLine(c.text, sureOf(c.text, c.confidence)), c.other) << c.text;
    EXPECT_TRUE(isBeaconLine("A S 3 1 0"));
    EXPECT_FALSE(isBeaconLine("AS"));
}

TEST(OtherStations, AToneStaysSetAsideNearItForFiveMinutesOrUntilTheBeaconIsThere) {
    OtherStations others;
    const std::int64_t minute =
        static_cast<std::int64_t>(60 * ToneTracker::kRate / ToneTracker::kHop);
    others.setAside(1000, 0);
    EXPECT_TRUE(others.setAsideAt(1000, 1));
    EXPECT_TRUE(others.setAsideAt(1040, 4 * minute));
    EXPECT_FALSE(others.setAsideAt(1100, 1));
    EXPECT_FALSE(others.setAsideAt(1000, 6 * minute));
    others.clearNear(1020);
    EXPECT_FALSE(others.setAsideAt(1000, 1));
}

// Another station 400 Hz up and 10 dB stronger takes the tracker first; once its tone is set
// aside, the tracker follows the beacon.
TEST(OtherStations, TheTrackerLeavesAStationSetAsideForTheBeacon) {
    const synth::ReceiverCondition c = synth::receiverCondition("cw-qrm-400hz+10db");
    const synth::Signal s = synth::synthesize(synth::randomBeaconLines(5, 6), c, 10, 5);
    ToneTracker tracker(0, 3500);
    std::size_t i = 0;
    const auto trackTo = [&](double seconds) {
        for (; i + ToneTracker::kFftSize <= std::size_t(seconds * s.sampleRate);
             i += ToneTracker::kHop)
            tracker.analyse(s.samples.data() + i);
    };
    ASSERT_EQ(s.sampleRate, ToneTracker::kRate);
    trackTo(10);
    ASSERT_NEAR(tracker.currentTone(), c.options.toneHz + 400, 20);
    tracker.setAside(tracker.currentTone());
    trackTo(20);
    EXPECT_NEAR(tracker.currentTone(), c.options.toneHz, 20);
}

} // namespace
