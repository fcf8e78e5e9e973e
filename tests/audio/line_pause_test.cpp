// Beacon lines a pause apart, each at its own speed and dash weight (six percent apart), in
// noise: where the search took the two for one line, the frame was heard with the plain
// line's timing as other characters and the grammar kept them as more plain text. Cut at
// the pause, each is heard with its own timing. The carrier stands about 5 dB under the
// noise in 2,500 Hz.
#include "audio/keying/line_decoder.h"
#include "tests/audio/keyed_baseband.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::testing;

TEST(LinesAPauseApart, EachIsHeardWithItsOwnTiming) {
    const std::string plain = "AS1 CKP2L4V AEFB";
    const std::string frame = "AS3 6 0 3 E 06 C";
    int heardAsSent = 0;
    std::string misheard;
    constexpr unsigned kSeeds = 10;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        // 30 WPM, a few percent either way; the frame 6 % faster or slower, and weighted
        // to its own dashes.
        const double unit = 20 * (1 + 0.03 * (double(seed % 3) - 1));
        const bool faster = seed % 2 == 0;
        std::vector<bool> on = keying(plain, unit, faster ? 3.3 : 2.7, 0.8);
        const std::vector<bool> second =
            keying(frame, unit * (faster ? 0.94 : 1.06), faster ? 2.7 : 3.3, 0.8);
        on.insert(on.end(), second.begin(), second.end());
        std::string heard;
        for (const DecodedLine& l : decodeStretch(withNoise(on, 1.3, seed), LineDecoderOptions{}))
            heard += l.text + "|";
        if (heard == plain + "|" + frame + "|")
            ++heardAsSent;
        else
            misheard += "seed " + std::to_string(seed) + ": " + heard + "\n";
    }
    // At -5 dB a character read into the noise of the pause now and then still joins the
    // two (before the cut, every one of the ten was joined).
    EXPECT_GE(heardAsSent, 7) << misheard;
}

// At 12 WPM, the beacon's slowest, its shortest pause between lines (1.5 s) is 15 units:
// heard with a unit a few percent long, two lines of one stretch measured under 15 units
// apart and were heard as one, the frame with the plain line's dash weight.
TEST(LinesAPauseApart, TheShortestPauseCutsAtTheSlowestSpeed) {
    const std::string plain = "AS1 CKP2L4V AEFB";
    const std::string frame = "AS2 4C9FA6 5 9B57 47 F";
    int heardAsSent = 0;
    std::string misheard;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const bool heavier = seed % 2 == 0;
        std::vector<bool> on = keying(plain, 50, heavier ? 3.3 : 2.7, 0.75);
        const std::vector<bool> second = keying(frame, 50, heavier ? 2.7 : 3.3, 0.75);
        on.insert(on.end(), second.begin(), second.end());
        std::string heard;
        for (const DecodedLine& l : decodeStretch(withNoise(on, 1.0, seed), LineDecoderOptions{}))
            heard += l.text + "|";
        if (heard == plain + "|" + frame + "|")
            ++heardAsSent;
        else
            misheard += "seed " + std::to_string(seed) + ": " + heard + "\n";
    }
    EXPECT_GE(heardAsSent, 5) << misheard;
}

} // namespace
