// Prints everything the listener hears on a fixed set of seeded signals (text, each
// character's confidence, times, the final tone and speed) in full precision, so that two
// builds can be compared line by line: a change meant to move code without changing what is
// heard must leave this output the same (scripts/same_hearing).
#include "audio/listener.h"
#include "audio/synth/beacon_synth.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;

// Feeds synthesized signals through BeaconListener and prints what it hears. main runs every case
// from cases() under each chosen seed; run builds the signal from the case's options and that
// seed, pushes it block by block and prints the finished lines after each push. Nothing is carried
// from one run to the next, because each makes its own listener. The order of cases, seeds and
// pushes fixes the order of the output, so changing any of them shifts lines in a comparison.
struct Case {
    const char* name;
    synth::SynthOptions options;
    bool live = false;
    std::size_t block = 4096;
    double wpmHint = 0;
    double toneHint = 0;
    bool noise = false; // noise only, no lines
};

std::vector<Case> cases() {
    std::vector<Case> all;
    const auto add = [&all](const char* name, auto tweak) {
        Case c;
        c.name = name;
        c.options.speedChange = 0.03;
        c.options.weightMin = 2.7;
        c.options.weightMax = 3.3;
        // The tweak runs after the shared speed and weight settings, so a case can override them
        // as well as add its own.
        tweak(c);
        all.push_back(c);
    };
    for (double snr : {-9.0, -7.0, -4.0, 0.0, 6.0, 20.0}) {
        for (double wpm : {12.0, 20.0, 30.0}) {
            // Capturing the loop variables by reference is sound because add calls the tweak
            // before it returns. The six noise levels and three speeds give 18 cases, all named
            // "white".
            add("white", [&](Case& c) {
                c.options.snrDb = snr;
                c.options.wpm = wpm;
            });
        }
    }
    add("clean-slow", [](Case& c) { c.options.wpm = 8; });
    add("clean-fast", [](Case& c) { c.options.wpm = 40; });
    add("fading", [](Case& c) {
        c.options.snrDb = 5;
        c.options.fadingHz = 0.3;
    });
    add("agc", [](Case& c) {
        c.options.snrDb = 3;
        c.options.agc = true;
    });
    add("interferer", [](Case& c) {
        c.options.snrDb = 6;
        c.options.interfererOffsetHz = 250;
        c.options.interfererDb = 3;
    });
    add("drift-44k", [](Case& c) {
        c.options.snrDb = 0;
        c.options.sampleRate = 44100;
        c.options.toneHz = 700;
        c.options.driftHzPerSecond = 1.5;
        c.block = 1001;
    });
    add("48k-tone-2400", [](Case& c) {
        c.options.snrDb = 2;
        c.options.sampleRate = 48000;
        c.options.toneHz = 2400;
    });
    add("hints", [](Case& c) {
        c.options.snrDb = -3;
        c.wpmHint = 20;
        c.toneHint = 1000;
    });
    add("wrong-hints", [](Case& c) {
        c.options.snrDb = 3;
        c.wpmHint = 35;
        c.toneHint = 2000;
    });
    add("short-pauses", [](Case& c) {
        c.options.snrDb = 4;
        c.options.pauseMinSeconds = 0.5;
        c.options.pauseMaxSeconds = 0.8;
    });
    for (double snr : {-5.0, 3.0, 20.0})
        add("live", [&](Case& c) {
            c.options.snrDb = snr;
            c.live = true;
            c.block = 960;
        });
    add("live-48k", [](Case& c) {
        c.options.snrDb = 6;
        c.options.sampleRate = 48000;
        c.live = true;
        // At 48000 samples a second, 960 samples are 20 ms of sound per push.
        c.block = 960;
    });
    add("noise", [](Case& c) {
        c.options.snrDb = 0;
        c.noise = true;
    });
    add("noise-agc-carrier", [](Case& c) {
        c.options.snrDb = 0;
        c.options.agc = true;
        c.options.interfererOffsetHz = 300;
        c.options.interfererDb = 10;
        c.noise = true;
    });
    return all;
}

// One seed drives both the beacon lines and the signal made from them, so a case repeats exactly.
// A noise case draws no lines at all.
void run(const Case& c, std::uint64_t seed) {
    const synth::Signal s =
        c.noise ? synth::noiseOnly(120, c.options, seed)
                : synth::synthesize(synth::randomBeaconLines(seed, 8), c.options, seed);
    ListenHints hints;
    hints.live = c.live;
    hints.wpm = c.wpmHint;
    hints.toneHz = c.toneHint;
    BeaconListener listener(s.sampleRate, hints);
    // The noise ratio and speed are part of the heading because several cases share a name, as the
    // three "live" ones do.
    std::printf("== %s seed %" PRIu64 " snr %.1f wpm %.1f\n", c.name, seed, c.options.snrDb,
                c.options.wpm);
    const auto print = [&listener] {
        for (const HeardLine& l : listener.takeLines()) {
            std::printf("%.6f %.6f %s\n ", l.startSeconds, l.endSeconds, l.text.c_str());
            for (float q : l.confidence)
                std::printf(" %.5f", q);
            std::printf("\n");
        }
    };
    // The last push is cut to what is left: 10000 samples in blocks of 4096 go in as 4096, 4096
    // and 1808. A block of 0 would never advance.
    for (std::size_t i = 0; i < s.samples.size(); i += c.block) {
        listener.push(s.samples.data() + i, std::min(c.block, s.samples.size() - i));
        print();
    }
    // Lines that only come out once the input has ended are taken by the second print, so finish
    // must come before it.
    listener.finish();
    print();
    std::printf("tone %.6f wpm %.6f\n", listener.toneHz(), listener.wpm());
}

} // namespace

int main(int argc, char** argv) {
    // The seed set: one by default; "all" runs three.
    const bool all = argc > 1 && std::string(argv[1]) == "all";
    for (const Case& c : cases())
        for (std::uint64_t seed : all ? std::vector<std::uint64_t>{11, 12, 13}
                                      : std::vector<std::uint64_t>{11})
            run(c, seed);
    return 0;
}
