// Tests of listening live with the last minute kept: the beacon lines lost while a stronger
// station held the listener come out once its tone is set aside, each once and at its own
// time, and a stream with the beacon alone is heard as the listener alone hears it.
#include "audio/live_hearing.h"
#include "audio/tone/other_stations.h"
#include "audio/synth/receiver_zoo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

// The stream pushed in blocks of 20 ms, as a sound input delivers it.
template <typename Listener> std::vector<HeardLine> heardLive(Listener& l, const Signal& s) {
    std::vector<HeardLine> heard;
    const auto take = [&] {
        for (HeardLine& line : l.takeLines())
            heard.push_back(std::move(line));
    };
    const auto block = static_cast<std::size_t>(s.sampleRate / 50);
    for (std::size_t i = 0; i < s.samples.size(); i += block) {
        l.push(s.samples.data() + i, std::min(block, s.samples.size() - i));
        take();
    }
    l.finish();
    take();
    return heard;
}

// The sent lines heard exactly, each matched with the heard line at its own time (±1 s).
std::size_t heardExactly(const Signal& s, const std::vector<HeardLine>& heard) {
    std::size_t n = 0;
    for (const SentLine& sent : s.lines)
        n += std::any_of(heard.begin(), heard.end(), [&sent](const HeardLine& h) {
            return h.text == sent.text && std::abs(h.startSeconds - sent.startSeconds) < 1;
        });
    return n;
}

std::string textOf(const std::vector<HeardLine>& lines) {
    std::string text;
    for (const HeardLine& l : lines)
        if (isBeaconLine(l.text))
            text += l.text + '\n';
    return text;
}

TEST(LiveHearing, BeaconLinesLostToAStrongerStationComeOutLateAndOnce) {
    const Signal s =
        synthesize(randomBeaconLines(7, 5), receiverCondition("cw-qrm-400hz+10db"), 6, 7);
    ListenHints hints;
    hints.live = true;
    BeaconListener alone(s.sampleRate, hints);
    LiveHearing kept(s.sampleRate, {});
    const std::vector<HeardLine> once = heardLive(alone, s);
    const std::vector<HeardLine> again = heardLive(kept, s);
    EXPECT_GT(heardExactly(s, again), heardExactly(s, once)) << textOf(once) << "--\n"
                                                             << textOf(again);
    EXPECT_LE(characterErrors(s.text(), textOf(again)).rate(), 0.05) << textOf(again);
    // No stretch of the beacon's sending is put out twice.
    std::vector<HeardLine> beacon;
    std::copy_if(again.begin(), again.end(), std::back_inserter(beacon),
                 [](const HeardLine& l) { return isBeaconLine(l.text); });
    std::sort(beacon.begin(), beacon.end(), [](const HeardLine& a, const HeardLine& b) {
        return a.startSeconds < b.startSeconds;
    });
    for (std::size_t i = 1; i < beacon.size(); ++i)
        EXPECT_GE(beacon[i].startSeconds, beacon[i - 1].endSeconds) << beacon[i].text;
}

// Blocks of any size: just after the stronger station is set aside, the rest of the stream
// comes in one block, longer than the kept minute; the lines heard again come out at their
// own times.
TEST(LiveHearing, ABlockLongerThanTheKeptMinuteIsHeard) {
    const Signal s =
        synthesize(randomBeaconLines(7, 9), receiverCondition("cw-qrm-400hz+10db"), 10, 7);
    constexpr std::size_t kBlock = 160;
    ListenHints hints;
    hints.live = true;
    BeaconListener probe(s.sampleRate, hints);
    std::size_t asideAt = 0;
    for (; asideAt + kBlock <= s.samples.size() && probe.otherStationTones().empty();
         asideAt += kBlock)
        probe.push(s.samples.data() + asideAt, kBlock);
    ASSERT_LT(asideAt + LiveHearing::kKeptSeconds * s.sampleRate, s.samples.size());
    LiveHearing kept(s.sampleRate, {});
    for (std::size_t i = 0; i < asideAt; i += kBlock)
        kept.push(s.samples.data() + i, kBlock);
    kept.push(s.samples.data() + asideAt, s.samples.size() - asideAt);
    kept.finish();
    std::size_t exact = 0;
    for (const HeardLine& l : kept.takeLines())
        for (const SentLine& sent : s.lines)
            if (l.text == sent.text) {
                EXPECT_NEAR(l.startSeconds, sent.startSeconds, 1) << l.text;
                ++exact;
            }
    EXPECT_GE(exact, 3u);
}

// At 8 kHz the stream is kept as it comes; at higher rates it is resampled once, to the
// listener's rate, before it is kept: either way the same lines at the same times.
TEST(LiveHearing, TheBeaconAloneIsHeardAsTheListenerHearsIt) {
    for (const char* condition : {"white-noise", "sample-rate-11025", "satnogs-48khz"}) {
        const Signal s = synthesize(randomBeaconLines(8, 3), receiverCondition(condition), 3, 8);
        ListenHints hints;
        hints.live = true;
        BeaconListener alone(s.sampleRate, hints);
        LiveHearing kept(s.sampleRate, hints);
        const std::vector<HeardLine> once = heardLive(alone, s);
        const std::vector<HeardLine> again = heardLive(kept, s);
        EXPECT_FALSE(once.empty()) << condition;
        ASSERT_EQ(again.size(), once.size()) << condition;
        for (std::size_t i = 0; i < once.size(); ++i) {
            EXPECT_EQ(again[i].text, once[i].text) << condition;
            EXPECT_EQ(again[i].startSeconds, once[i].startSeconds) << condition;
        }
    }
}

} // namespace
