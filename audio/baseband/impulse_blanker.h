// Blanking static crashes: an impulse (a lightning crash, a spark, 2 to 20 ms long) spreads
// over the whole band, where the keyed tone does not. A block of the mixer whose power
// beside the tone (what the tone does not explain) rises far over its recent background
// for no longer than an impulse lasts is replaced by silence before the low-pass, which
// would otherwise smear it over a tenth of a second. Longer rises (another station's
// element, a carrier switched on) are signals and pass. Decisions come kHold blocks late.
#pragma once

#include <complex>
#include <deque>
#include <vector>

namespace kestavo::audio {

class ImpulseBlanker {
public:
    /// Blocks an impulse may last at the most (32 ms at 2 ms a block: a crash of 20 ms stays
    /// loud over its edges and the blocks it only partly fills, and two crashes may run into
    /// one; a dot at 30 WPM lasts 40 ms); decisions come this many blocks late.
    static constexpr int kHold = 16;

    ImpulseBlanker();

    /// Takes one block (its baseband value, its power beside the tone per input sample,
    /// negative for time before the stream, and whether that power outweighs the tone's) and
    /// gives back the block kHold blocks earlier, silenced if it held an impulse; 0 while
    /// the first kHold blocks are taken.
    std::complex<float> push(std::complex<float> value, double besidePower, bool couldBeImpulse);

private:
    struct Block {
        std::complex<float> value;
        bool loud;
    };
    std::deque<Block> queue_;        // the latest blocks, oldest first
    std::vector<double> background_; // power beside the tone of the latest blocks (ring)
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    int loudRun_ = 0; // loud blocks in a row at the queue's end

    double backgroundLevel() const;
};

} // namespace kestavo::audio
