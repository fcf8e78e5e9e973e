// The third stage of decoding a stretch: the most likely sequence of characters, spaces and
// line breaks under the beacon's grammar, given the character model's evidence, and each
// character's confidence.
#pragma once

#include "audio/keying/beacon_grammar.h"
#include "audio/keying/character_model.h"

#include <vector>

namespace kestavo::audio {

/// One character on the best path.
struct CharEvent {
    int symbol;        ///< index into kMorseCodes
    int state;         ///< grammar state before the character
    int frame;         ///< start, in search frames (GrammarSearch::frameSamples() each)
    bool spaceBefore;  ///< a word space stands before it
    bool lineStart;    ///< it starts a line
    float score;       ///< its evidence: the sum of its pieces' log likelihood ratios
    float confidence;  ///< 0 to 1, set by GrammarSearch::rate
};

/// The best path through a stretch and its log score (kNoScore when there is none).
struct SearchResult {
    float score = kNoScore;
    std::vector<CharEvent> chars;
};

/// Frames per Morse unit in the search: character starts are placed to a tenth of a unit.
/// Placed to a fifth, a character's elements lay up to a tenth of a unit off, and a gap
/// between two dots of a weak line then held a tenth of a dot and was heard as a dash's
/// middle (30 WPM at -8 dB: half as many characters again heard wrong).
inline constexpr double kFramesPerUnit = 10;

/// The search over one stretch of `samples` baseband samples with one character model.
class GrammarSearch {
public:
    /// Characters start only at every `startEvery`-th frame (1: at any).
    GrammarSearch(const CharacterModel& model, const BeaconGrammar& grammar, int samples,
                  int startEvery = 1);

    /// The best path: characters with their places, spaces and line starts.
    SearchResult run() const;

    /// Sets each character's confidence: how far it beats the best other character the
    /// grammar allowed at the same place that takes about as long (a longer or shorter one
    /// would have changed the timing of what follows).
    void rate(std::vector<CharEvent>& chars) const;

    /// Baseband samples per search frame.
    double frameSamples() const { return frame_; }

private:
    struct Lattice;
    const CharacterModel& model_;
    const BeaconGrammar& grammar_;
    double frame_ = 1;
    int frames_ = 0;
    int samples_ = 0;
    int startEvery_ = 1;

    int framesOf(double samples) const;
    float charScore(int symbol, int frame) const;
    void forward(Lattice& lattice) const;
    SearchResult traceBack(const Lattice& lattice) const;
};

} // namespace kestavo::audio
