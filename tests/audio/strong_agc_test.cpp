// A strong beacon behind a station's fast AGC, as SatNOGS stations record it: the noise is
// pumped down by the signal's strength while a key is down and back up between the
// elements. Heard against the median of the two, the elements after a pause came out far
// too weak, and a line's start read with stray characters set the beacon's own tone aside.
#include "audio/listener.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/receiver_zoo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

std::string heardText(const Signal& signal) {
    BeaconListener listener(signal.sampleRate);
    listener.push(signal.samples.data(), signal.samples.size());
    listener.finish();
    std::string text;
    for (const HeardLine& l : listener.takeLines())
        text += l.text + '\n';
    return text;
}

TEST(StrongBehindAFastAgc, LinesAreHeardAsSent) {
    const struct {
        const char* condition;
        double snrDb;
        std::uint64_t seed;
    } cases[] = {{"agc-fast", 20, 102},
                 {"agc-fast", 20, 104},
                 {"satnogs-48khz", 20, 103},
                 {"satnogs-48khz", 20, 105}};
    for (const auto& c : cases) {
        const std::vector<std::string> lines = randomBeaconLines(c.seed, 8);
        std::string sent;
        for (const std::string& l : lines)
            sent += l + '\n';
        const Signal signal = synthesize(lines, receiverCondition(c.condition), c.snrDb, c.seed);
        const std::string heard = heardText(signal);
        // Elements free to start a little off (this keying strays from the grid behind the
        // AGC) may read a dot into the noise it pumps up after a line's tag (three characters
        // of 131 in one case); the lines, and the beacon's tone, are kept.
        EXPECT_LT(characterErrorRate(sent, heard), 0.025)
            << c.condition << " at +" << c.snrDb << " dB, seed " << c.seed << ":\n"
            << heard;
    }
}

} // namespace
