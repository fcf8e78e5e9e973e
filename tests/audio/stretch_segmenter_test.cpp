// Tests of the stretch segmenter on activity sequences: a burst of keying becomes one
// stretch from a lead before it to a tail after it; pauses shorter than a line's end keep
// one stretch; listening live a line ends sooner; a stretch that grows too long is cut;
// noise alone and silence give no stretch; the kept baseband is what was pushed.
#include "audio/listen_policy.h"
#include "audio/stretch_segmenter.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

using Stretches = std::vector<std::pair<long, long>>;

// Activity: key-down (a carrier of amplitude 2 in unit noise, as the mixer gives it) over
// the given runs of seconds, alternating quiet and active, starting quiet.
Baseband activity(std::initializer_list<double> seconds, unsigned seed = 1) {
    std::vector<bool> on;
    bool active = false;
    for (double s : seconds) {
        // Keyed as dots: a unit of 30 samples on, 30 off.
        const auto n = static_cast<std::size_t>(s * kBasebandRate);
        for (std::size_t i = 0; i < n; ++i)
            on.push_back(active && (i / 30) % 2 == 0);
        active = !active;
    }
    return withNoise(on, 2.0, seed);
}

Stretches segment(const Baseband& y, const ListenPolicy& policy) {
    Stretches out;
    StretchSegmenter s(policy, kBasebandRate, 0, [&out](long from, long to) {
        out.emplace_back(from, to);
    });
    StretchSegmenter::StreamState stream;
    stream.toneJustFound = false;
    for (std::complex<float> v : y)
        s.push(v, stream);
    s.finish();
    return out;
}

long at(double seconds) {
    return static_cast<long>(seconds * kBasebandRate);
}

TEST(StretchSegmenter, ABurstIsOneStretchWithLeadAndTail) {
    for (const ListenPolicy& policy : {ListenPolicy::forRecording(), ListenPolicy::forLive()}) {
        const Stretches s = segment(activity({5, 10, 5}), policy);
        ASSERT_EQ(s.size(), 1u);
        // Activity is judged in 100 ms blocks; the lead is a second, the tail half a second.
        EXPECT_NEAR(s[0].first, at(4), at(0.15));
        EXPECT_GE(s[0].second, at(15));
        EXPECT_LE(s[0].second, at(15.7));
    }
}

TEST(StretchSegmenter, APauseEndsALineOnlyWhenLongerThanTheLinesOwn) {
    struct Case {
        const char* what;
        double pause;
        bool live;
        std::size_t stretches;
    };
    // Recording: 12 units (0.72 s at 20 WPM) but at least 1.2 s. Live: 8 units of the line
    // under way, at least 0.45 s.
    const Case cases[] = {
        {"recording, 0.8 s", 0.8, false, 1},
        {"recording, 2 s", 2.0, false, 2},
        {"live, 0.8 s", 0.8, true, 2},
        {"live, 0.3 s", 0.3, true, 1},
    };
    for (const Case& c : cases) {
        const ListenPolicy p = c.live ? ListenPolicy::forLive() : ListenPolicy::forRecording();
        EXPECT_EQ(segment(activity({3, 6, c.pause, 6, 3}), p).size(), c.stretches) << c.what;
    }
}

TEST(StretchSegmenter, ATooLongStretchIsCutAtAQuietSpell) {
    // 2,400 units at 30 samples (the unit before any line is heard) is 144 s: keying for
    // 100 s, a quiet second, and keying for 60 s more.
    const Stretches s = segment(activity({2, 100, 1.0, 60, 3}), ListenPolicy::forRecording());
    ASSERT_EQ(s.size(), 2u);
    EXPECT_GT(s[0].second, at(102));
    EXPECT_LT(s[0].second, at(103));
    EXPECT_EQ(s[1].first, s[0].second);
}

TEST(StretchSegmenter, NoiseAndSilenceGiveNoStretch) {
    for (const ListenPolicy& policy : {ListenPolicy::forRecording(), ListenPolicy::forLive()}) {
        EXPECT_TRUE(segment(activity({60}, 2), policy).empty());
        EXPECT_TRUE(segment(Baseband(at(60)), policy).empty());
    }
}

TEST(StretchSegmenter, TheStretchHandedOnIsStillKept) {
    const Baseband y = activity({3, 4, 3});
    StretchSegmenter* self = nullptr;
    bool checked = false;
    StretchSegmenter s(ListenPolicy::forRecording(), kBasebandRate, 0,
                       [&](long from, long to) {
                           const Baseband kept = self->kept(from, to);
                           ASSERT_EQ(kept.size(), std::size_t(to - from));
                           EXPECT_EQ(kept.front(), y[from]);
                           EXPECT_EQ(kept.back(), y[to - 1]);
                           checked = true;
                       });
    self = &s;
    for (std::complex<float> v : y)
        s.push(v, {});
    s.finish();
    EXPECT_TRUE(checked);
    // Memory stays bounded: after the stream, nothing is kept.
    EXPECT_TRUE(s.kept(0, s.total()).empty());
}

} // namespace
