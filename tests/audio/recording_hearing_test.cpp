// Tests of hearing a whole recording again with other stations set aside: a stronger
// station beside the beacon no longer costs the beacon's first lines, a recording with one
// station is read once, and a reading that fails or is cancelled loses nothing it should not.
#include "audio/recording/recording_hearing.h"
#include "audio/synth/receiver_zoo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

// A recording in memory that counts its readings; the reading numbered `endAt` (from 1)
// stops halfway and ends as `endAs`.
struct MemoryRecording {
    const Signal& signal;
    int readings = 0;
    int endAt = 0;
    ReadStatus endAs = ReadStatus::Done;

    RecordingSource source() {
        return [this](const BlockSink& sink) {
            ++readings;
            const std::size_t n = signal.samples.size();
            const std::size_t stop = readings == endAt ? n / 2 : n;
            constexpr std::size_t kBlock = 4096;
            for (std::size_t i = 0; i < stop; i += kBlock)
                sink(signal.samples.data() + i, std::min(kBlock, stop - i), signal.sampleRate);
            ReadResult r;
            r.status = readings == endAt ? endAs : ReadStatus::Done;
            if (r.status == ReadStatus::Failed)
                r.failure = {"cannot read", "memory", "cut short"};
            r.sampleRate = signal.sampleRate;
            return r;
        };
    }
};

std::string textOf(const std::vector<HeardLine>& lines) {
    std::string text;
    for (const HeardLine& l : lines)
        text += l.text + '\n';
    return text;
}

std::vector<HeardLine> heardOnce(const Signal& s) {
    BeaconListener listener(s.sampleRate);
    listener.push(s.samples.data(), s.samples.size());
    listener.finish();
    return listener.takeLines();
}

TEST(RecordingHearing, AStrongerStationBesideIsSetAsideFromTheStart) {
    // Heard once, the station 400 Hz up and 10 dB stronger is followed until one of its
    // lines is heard, and the beacon's lines under it are lost; heard again with its tone set
    // aside, the beacon is followed from its first line. At +6 dB the other station's
    // elements stand near the impulse blanker's threshold and must not be taken for crashes.
    for (const double snr : {6.0, 10.0}) {
        const Signal s =
            synthesize(randomBeaconLines(7, 5), receiverCondition("cw-qrm-400hz+10db"), snr, 7);
        MemoryRecording recording{s};
        const RecordingHeard heard = hearRecording(recording.source());
        const std::vector<HeardLine> once = heardOnce(s);
        EXPECT_GE(recording.readings, 2) << snr;
        EXPECT_TRUE(heard.heardAgain) << snr;
        EXPECT_EQ(heard.read.status, ReadStatus::Done) << snr;
        EXPECT_GT(beaconCharacters(heard.lines), beaconCharacters(once)) << snr;
        EXPECT_LE(characterErrors(s.text(), textOf(heard.lines)).rate(), 0.05)
            << snr << " dB\n"
            << textOf(heard.lines);
    }
}

TEST(RecordingHearing, OneStationIsReadOnce) {
    const Signal s = synthesize(randomBeaconLines(8, 3), receiverCondition("white-noise"), 10, 8);
    MemoryRecording recording{s};
    const RecordingHeard heard = hearRecording(recording.source());
    EXPECT_EQ(recording.readings, 1);
    EXPECT_FALSE(heard.heardAgain);
    EXPECT_EQ(textOf(heard.lines), textOf(heardOnce(s)));
}

TEST(RecordingHearing, AFailedOrCancelledReadingLosesOnlyWhatItShould) {
    const Signal s =
        synthesize(randomBeaconLines(7, 5), receiverCondition("cw-qrm-400hz+10db"), 10, 7);
    const std::string first = textOf(heardOnce(s));
    ASSERT_FALSE(first.empty());
    // A second reading that fails keeps what the first heard.
    MemoryRecording failing{s, 0, 2, ReadStatus::Failed};
    RecordingHeard heard = hearRecording(failing.source());
    EXPECT_EQ(heard.read.status, ReadStatus::Done);
    EXPECT_FALSE(heard.read.failure.failed());
    EXPECT_EQ(textOf(heard.lines), first);
    // A cancelled one gives nothing: the operator asked for nothing.
    MemoryRecording cancelled{s, 0, 2, ReadStatus::Cancelled};
    heard = hearRecording(cancelled.source());
    EXPECT_EQ(heard.read.status, ReadStatus::Cancelled);
    EXPECT_TRUE(heard.lines.empty());
    // A first reading that fails keeps the lines heard before the failure, and says why.
    MemoryRecording broken{s, 0, 1, ReadStatus::Failed};
    heard = hearRecording(broken.source());
    EXPECT_EQ(heard.read.status, ReadStatus::Failed);
    EXPECT_EQ(heard.read.failure.message(), "cannot read memory: cut short");
    EXPECT_EQ(broken.readings, 1);
}

} // namespace
