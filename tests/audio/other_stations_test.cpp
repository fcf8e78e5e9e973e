// Tests of telling the beacon from other stations: which heard lines are plainly another
// station's, how long and how near a tone stays set aside, and a tracker that follows the
// beacon once the stronger station beside it is set aside.
#include "audio/synth/receiver_zoo.h"
#include "audio/tone/other_stations.h"
#include "audio/tone/tone_tracker.h"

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
        {"AS97CA7744815BD3D2", 0.99f, true},            // no beacon tag
        {"NAS4DI 3 E 190DIE2B9EE4FDE2B", 0.99f, false}, // a stray dot before the tag
        {"NMEAN 05 C0 DD DC 70 59 3D D", 0.99f, false}, // a frame whose tag was lost
        // Two stray characters before the tag, read as a strong line began behind a fast AGC:
        // taken for another station's, the beacon's own tone was set aside and the tracker
        // went after the noise the AGC pumped.
        {"RAAS296F8DEXB7XY347", 0.99f, false},
        {"TU 73 SK DE PA3XYZ", 0.99f, true}, // a few hex-like words
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOtherStationLine(c.text, sureOf(c.text, c.confidence)), c.other) << c.text;
    EXPECT_TRUE(isBeaconLine("A S 3 1 0"));
    EXPECT_TRUE(isBeaconLine("EAS2 F791BD"));
    EXPECT_TRUE(isBeaconLine("EEAS2 F791BD"));
    EXPECT_FALSE(isBeaconLine("EEEAS2 F791BD"));
    EXPECT_FALSE(isBeaconLine("AS"));
}

TEST(OtherStations, AFrameBodyIsMostlyHexWords) {
    struct Case {
        const char* text;
        bool body;
    };
    const Case cases[] = {
        {"05 C0 DD DC 70 59 3D D", true},
        {"E2B9EE4FD0B10A7", true},
        {"MZGA 9EE4FD0B10A7", true},     // 13 of 17 characters
        {"CQ CQ DE N0JC N0JC K", false}, // "DE" alone
        {"RST 599 599 BK", false},       // 6 of 11
        {"CQ CQ DE A1EE A1EE K", false}, // 10 of 15, but one digit in five
        {"FEED DEAD BEEF", false},       // no digit
        {"00 FF 1F 0F", true},           // status words: 4 digits of 8
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeFrameBody(c.text), c.body) << c.text;
}

TEST(OtherStations, OnlyAFrameIsSurelyTheBeacons) {
    struct Case {
        const char* text;
        bool sure;
    };
    const Case cases[] = {
        {"AS57CA7744815BD3D2", true},
        {"E AS3 F791BD", true},           // a stray dot before the tag
        {"05 C0 DD DC 70 59 3D D", true}, // a frame whose tag was lost
        {"AS1 HELLO FROM ORBIT", false},  // free text may be anyone's
        // A hand's contact heard with the wrong unit: the grammar read a tag into its start.
        {"AS1I S T AGN DR OP MAT SE ES", false},
        {"CQ CQ DE PA3XYZ PA3XYZ K", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSureBeaconLine(c.text), c.sure) << c.text;
}

TEST(OtherStations, AToneKeptAsideStaysForTheWholeStreamAndEveryToneSetAsideIsRemembered) {
    OtherStations others;
    const std::int64_t hour =
        static_cast<std::int64_t>(3600 * ToneTracker::kRate / ToneTracker::kHop);
    others.keepAside(1400);
    EXPECT_TRUE(others.setAsideAt(1420, 10 * hour));
    EXPECT_TRUE(others.keptAsideNear(1380));
    EXPECT_TRUE(others.everSetAside().empty()); // known before, not heard now
    others.setAside(800, 0);
    others.setAside(810, 5);
    others.clearNear(800);
    others.setAside(2000, 9);
    EXPECT_FALSE(others.keptAsideNear(800));
    EXPECT_EQ(others.everSetAside(), (std::vector<double>{800, 2000}));
    others.clearNear(1400); // the beacon was heard there after all
    EXPECT_FALSE(others.setAsideAt(1400, 1));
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
