// Tests of the tone search and tracking: it finds a keyed carrier anywhere in the band,
// passes over a steady one, follows a drift and measures the noise beside the tone.
#include "audio/synth/beacon_synth.h"
#include "audio/synth/receiver_zoo.h"
#include "audio/tone/frame_history.h"
#include "audio/tone/tone_hops.h"
#include "audio/tone/tone_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;

// Runs a tracker over 8 kHz samples and returns it.
void track(ToneTracker& tracker, const std::vector<float>& x, std::size_t upTo = SIZE_MAX) {
    upTo = std::min(upTo, x.size());
    for (std::size_t i = 0; i + ToneTracker::kFftSize <= upTo; i += ToneTracker::kHop)
        tracker.analyse(x.data() + i);
}

synth::Signal keyed(double toneHz, double snrDb, double drift = 0, double interfererOffset = 0,
                    double interfererDb = 0) {
    synth::SynthOptions o;
    o.toneHz = toneHz;
    o.snrDb = snrDb;
    o.driftHzPerSecond = drift;
    o.interfererOffsetHz = interfererOffset;
    o.interfererDb = interfererDb;
    return synth::synthesize({"AS2 00 01 2A 0 0123 8F 0", "AS3 1 0 1 1 8C 0"}, o, 7);
}

class ToneSearch : public ::testing::TestWithParam<double> {};

TEST_P(ToneSearch, FindsAKeyedToneAnywhereInTheBand) {
    const double hz = GetParam();
    const synth::Signal s = keyed(hz, -6);
    ToneTracker tracker(0, 3500);
    track(tracker, s.samples);
    EXPECT_TRUE(tracker.locked());
    EXPECT_NEAR(tracker.currentTone(), hz, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneSearch, ::testing::Values(300.0, 1000.0, 2500.0, 3300.0));

TEST(ToneSearch, PassesOverASteadyCarrierStrongerThanTheBeacon) {
    const synth::Signal s = keyed(1000, -3, 0, 150, 10);
    ToneTracker tracker(0, 3500);
    track(tracker, s.samples);
    EXPECT_NEAR(tracker.currentTone(), 1000, 5.0);
}

TEST(ToneSearch, FollowsADrift) {
    // 10 Hz/s over the two lines: well over 100 Hz from start to end.
    const synth::Signal s = keyed(900, 0, 10);
    ToneTracker tracker(0, 3500);
    track(tracker, s.samples);
    // The drift goes on after the last line, and the tone with it.
    const double endTone = 900 + 10 * s.seconds();
    EXPECT_NEAR(tracker.currentTone(), endTone, 8.0);
    // The history keeps the earlier tone for the frames that are still to be mixed.
    const auto frameAt = [](double seconds) {
        return static_cast<std::int64_t>(seconds * ToneTracker::kRate / ToneTracker::kHop);
    };
    const double t = s.lines.back().endSeconds - 4;
    EXPECT_NEAR(tracker.toneAt(frameAt(t)), 900 + 10 * t, 10.0);
}

TEST(ToneSearch, FollowsADopplerCurveThroughThePausesBetweenLines) {
    // 30 Hz/s at mid-pass: the tone moves some 80 Hz during a pause between lines, and
    // the spectrum's averages trail behind it. Within 10 Hz it is followed (a line mixed
    // 10 Hz off is still heard); lost, it was 40 to 200 Hz off.
    const synth::ReceiverCondition c = synth::receiverCondition("s-curve-30hz/s-1000hz");
    const synth::Signal s = synth::synthesize(synth::randomBeaconLines(31, 5), c, 0, 31);
    ToneTracker tracker(0, 3500);
    track(tracker, s.samples);
    const double seconds = s.seconds();
    for (const synth::SentLine& line : s.lines) {
        for (double t = line.startSeconds + 0.5; t < line.endSeconds; t += 1) {
            const double truth =
                c.options.toneHz + synth::dopplerOffset(c.options.sCurve, t, seconds);
            const auto frame = ToneTracker::frameAt(std::llround(t * ToneTracker::kRate));
            EXPECT_NEAR(tracker.toneAt(frame), truth, 10.0) << "at " << t << " s";
        }
    }
}

// Runs a tracker on over 8 kHz samples from sample `at` to `seconds` into them; returns
// where it stopped.
std::size_t trackOnTo(ToneTracker& tracker, const std::vector<float>& x, std::size_t at,
                      double seconds) {
    for (; at + ToneTracker::kFftSize <= std::min(x.size(), std::size_t(seconds * 8000));
         at += ToneTracker::kHop)
        tracker.analyse(x.data() + at);
    return at;
}

TEST(ToneSearch, FollowsARetuneWithinSeconds) {
    // The receiver retuned by 120 Hz up and 250 Hz down in the middle of lines: the tone
    // moves with it within two seconds, and holds the new tone from the step on. At +20 dB
    // the old tone's sidebands reach over the new one's bins.
    for (double snr : {0.0, 20.0}) {
        synth::SynthOptions o;
        o.snrDb = snr;
        o.retunes = {{8, 120}, {20, -250}};
        const synth::Signal s = synth::synthesize(synth::randomBeaconLines(31, 3), o, 31);
        ToneTracker tracker(0, 3500);
        const auto frameAt = [](double seconds) {
            return ToneTracker::frameAt(std::llround(seconds * ToneTracker::kRate));
        };
        auto trackTo = [&, at = std::size_t(0)](double seconds) mutable {
            at = trackOnTo(tracker, s.samples, at, seconds);
        };
        const struct { double at, before, after; } steps[] = {{8, 1000, 1120}, {20, 1120, 870}};
        for (const auto& step : steps) {
            trackTo(step.at + 2.5);
            EXPECT_NEAR(tracker.currentTone(), step.after, 5.0)
                << "after the step at " << step.at << " at " << snr << " dB";
            EXPECT_NEAR(tracker.toneAt(frameAt(step.at - 0.3)), step.before, 5.0)
                << step.at << " at " << snr << " dB";
            EXPECT_NEAR(tracker.toneAt(frameAt(step.at + 0.3)), step.after, 5.0)
                << step.at << " at " << snr << " dB";
        }
    }
}

TEST(ToneSearch, FollowsAnOperatorsRetuneWithinACharacterOrTwo) {
    // An operator's steps of 100 Hz or so in the middle of a line, as a satellite's telemetry
    // is chased: the tone is on the new one within a second and a half of the step, not
    // only after seconds of silence.
    for (double snr : {5.0, 20.0}) {
        synth::SynthOptions o;
        o.snrDb = snr;
        o.retunes = {{8, -110}, {25, 90}};
        const synth::Signal s = synth::synthesize(synth::randomBeaconLines(32, 3), o, 32);
        ToneTracker tracker(0, 3500);
        auto trackTo = [&, at = std::size_t(0)](double seconds) mutable {
            at = trackOnTo(tracker, s.samples, at, seconds);
        };
        const struct { double at, after; } steps[] = {{8, 890}, {25, 980}};
        for (const auto& step : steps) {
            trackTo(step.at + 1.4);
            EXPECT_NEAR(tracker.currentTone(), step.after, 5.0)
                << "after the step at " << step.at << " at " << snr << " dB";
        }
    }
}

TEST(FrameHistory, KeepsTheLatestFramesAndWritesBackOverThem) {
    FrameHistory h(4);
    EXPECT_EQ(h.at(0, 7.0), 7.0); // nothing recorded yet
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        h.record(v);
    EXPECT_EQ(h.at(5, 0), 6.0);
    EXPECT_EQ(h.at(0, 0), 3.0); // frame 0 is no longer kept: the oldest kept stands in
    EXPECT_EQ(h.at(99, 0), 6.0);
    h.backfill(10, 9.0); // only the four kept frames
    EXPECT_EQ(h.at(2, 0), 9.0);
    EXPECT_EQ(h.at(5, 0), 9.0);
    h.record(1.0);
    double low = 0, high = 0;
    h.span(2, 5.0, low, high);
    EXPECT_EQ(low, 1.0);
    EXPECT_EQ(high, 9.0);
}

TEST(FrameHistory, SmoothingKeepsAStepSharp) {
    FrameHistory h(64);
    for (int f = 0; f < 40; ++f)
        h.record(f < 20 ? 1000.0 + (f % 2) : 1200.0 + (f % 2));
    EXPECT_NEAR(h.smoothAt(19, 8, 20, 0), 1000.5, 0.1);
    EXPECT_NEAR(h.smoothAt(20, 8, 20, 0), 1200.5, 0.1);
}

TEST(ToneHops, AHopHoldsFromItsFirstFrameOnceItLasts) {
    // Frames: a lone stray peak, then a hop of five frames gliding 10 Hz a frame, then a
    // jump within one hop too far to be the same tone.
    const double frames[] = {0, 750, 0, 700, 710, 720, 730, 740, 0, 800, 830, 860, 0};
    ToneHops hops(64, 15.625, 0.016);
    for (double hz : frames)
        hops.record(hz);
    const struct {
        int frame;
        double low, high;
    } cases[] = {
        {1, 0, 0},     // a lone frame is the noise's
        {3, 700, 720}, // a run's first frames hold once it is three long
        {7, 725, 740}, // a glide goes on
        {8, 0, 0},     // back on the tone
        {10, 0, 0},    // 30 Hz a frame: three stray peaks, no run
    };
    for (const auto& c : cases) {
        const double hz = hops.at(c.frame, 2, 20);
        EXPECT_GE(hz, c.low) << "frame " << c.frame;
        EXPECT_LE(hz, c.high) << "frame " << c.frame;
    }
}

TEST(ToneSearch, AHopForAFewElementsIsMixedAtItsToneAndAnotherStationIsNot) {
    // The beacon at 1 kHz hops 130 Hz down for a second from 8 s; a second station keys all
    // along 170 Hz below it, nearly as strong: its elements in the beacon's gaps are never
    // taken for hops.
    synth::SynthOptions o;
    o.snrDb = 15;
    o.retunes = {{8, -130}, {9, 130}};
    o.otherCw.offsetHz = -170;
    o.otherCw.db = -2;
    o.otherCw.wpm = 18;
    const synth::Signal s = synth::synthesize(synth::randomBeaconLines(41, 4), o, 41);
    ToneTracker tracker(1000, 3500); // the beacon's tone as a hint: the other one is as strong
    track(tracker, s.samples);
    int hopped = 0, otherwise = 0;
    for (double t = 2; t < s.samples.size() / 8000.0 - 1; t += 0.016) {
        const double hz = tracker.smoothToneAt(ToneTracker::frameAt(std::llround(t * 8000)));
        if (t > 8.05 && t < 8.95)
            hopped += std::abs(hz - 870) < 10;
        else if (t < 7.5 || t > 9.5)
            otherwise += std::abs(hz - 1000) > 10;
    }
    EXPECT_GT(hopped, 10);
    EXPECT_EQ(otherwise, 0);
}

TEST(ToneSearch, NoiseAloneLocksOnNothing) {
    synth::SynthOptions o;
    o.snrDb = 0;
    const synth::Signal s = synth::noiseOnly(20, o, 3);
    ToneTracker tracker(0, 3500);
    track(tracker, s.samples);
    EXPECT_FALSE(tracker.locked());
}

TEST(ToneSearch, MeasuresTheNoiseBesideTheToneAtAnyLevel) {
    // White noise of variance v per sample must read as v, whatever the level and
    // whatever the keyed tone does.
    for (double scale : {1e-3, 1.0, 100.0}) {
        synth::SynthOptions o;
        o.snrDb = 0;
        synth::Signal s = keyed(1200, 0);
        for (float& x : s.samples)
            x *= static_cast<float>(scale);
        ToneTracker tracker(0, 3500);
        track(tracker, s.samples);
        // Noise of the signal: carrier power over SNR spread over 4 kHz against 2.5 kHz.
        const double carrier = 0.25 * 0.25 / 2 * scale * scale;
        const double variance = carrier * 4000 / 2500;
        EXPECT_NEAR(tracker.noiseAt(tracker.frames() - 1) / variance, 1.0, 0.25) << scale;
    }
}

// Behind a receiver's filter most of the band is near silence: the tone is still found, and
// the noise is measured where it is, inside the passband, at its true level.
TEST(ToneSearch, FindsTheToneAndItsNoiseInsideAReceiversFilter) {
    for (const char* name : {"cw500-brickwall", "cw250-skirts", "ssb-skirts"}) {
        const synth::ReceiverCondition c = synth::receiverCondition(name);
        const synth::Signal s =
            synth::synthesize({"AS2 00 01 2A 0 0123 8F 0", "AS3 1 0 1 1 8C 0"}, c, 0, 7);
        ToneTracker tracker(0, 3500);
        track(tracker, s.samples);
        EXPECT_TRUE(tracker.locked()) << name;
        EXPECT_NEAR(tracker.currentTone(), c.options.toneHz, 5.0) << name;
        // The synthesiser's noise at 0 dB: the carrier's power spread over 4 kHz against
        // 2.5 kHz, at the tone (inside the passband).
        const double variance = c.options.amplitude * c.options.amplitude / 2 * 4000 / 2500;
        EXPECT_NEAR(tracker.noiseAt(tracker.frames() - 1) / variance, 1.0, 0.3) << name;
    }
}

// Noise alone behind a narrow filter, or with a steady carrier far stronger than the noise:
// nothing is keyed, so nothing is found (before, the filter's silence made every bin of
// its passband look like a carrier, and a clean carrier could look keyed).
TEST(ToneSearch, NothingKeyedBehindAFilterOrInACarrierLocks) {
    for (const char* name : {"cw250-brickwall", "carrier+20db", "carrier-close+10db"}) {
        const synth::Signal s = synth::noiseOnly(30, synth::receiverCondition(name), 0, 5);
        ToneTracker tracker(0, 3500);
        track(tracker, s.samples);
        EXPECT_FALSE(tracker.locked()) << name << " at " << tracker.currentTone();
    }
}

// Static crashes lift every bin of the frames they fall in. The noise estimate must hold
// the noise between them (before, each crash lifted it at once and it took most of a second
// to come down, so at four crashes a second the beacon was measured against the crashes),
// yet follow a lasting rise of the noise within a fraction of a second.
TEST(ToneSearch, TheNoiseHoldsThroughStaticCrashesAndFollowsALastingRise) {
    const synth::ReceiverCondition c = synth::receiverCondition("static-crashes-4/s");
    const synth::Signal s = synth::synthesize({"AS2 00 01 2A 0 0123 8F 0"}, c, 0, 7);
    ToneTracker tracker(0, 3500);
    track(tracker, s.samples);
    const double variance = c.options.amplitude * c.options.amplitude / 2 * 4000 / 2500;
    int near = 0;
    int frames = 0;
    for (std::int64_t f = tracker.frames() / 4; f < tracker.frames(); ++f, ++frames) {
        const double r = tracker.noiseAt(f) / variance;
        near += r > 0.5 && r < 2.0;
    }
    EXPECT_GT(near, frames * 3 / 4) << near << " of " << frames << " frames near the noise";

    // White noise of variance 1 for 5 s, then of variance 10.
    std::mt19937 rng(3);
    std::normal_distribution<float> gauss(0, 1);
    std::vector<float> x(10 * 8000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = gauss(rng) * (i < x.size() / 2 ? 1.0f : std::sqrt(10.0f));
    ToneTracker rising(0, 3500);
    track(rising, x);
    const auto frameAt = [](double seconds) {
        return ToneTracker::frameAt(std::llround(seconds * 8000));
    };
    EXPECT_NEAR(rising.noiseAt(frameAt(4.5)), 1.0, 0.3);
    EXPECT_NEAR(rising.noiseAt(frameAt(5.4)), 10.0, 3.0);
}

} // namespace
