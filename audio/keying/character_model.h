// The second stage of decoding a stretch: what each Morse character looks like at the
// stretch's timing (its elements and the dot- and dash-length pieces it is scored by), and
// the evidence of every piece at every sample, a log likelihood ratio of key-down over
// key-up given the carrier amplitude there.
#pragma once

#include "audio/keying/timing_estimate.h"

#include <complex>
#include <limits>
#include <span>
#include <vector>

namespace kestavo::audio {

class PhaseReference;

/// A score that rules a choice out.
inline constexpr float kNoScore = -std::numeric_limits<float>::infinity();

/// One scored piece of a character: a dot, or a third of a dash, starting `offset`
/// samples into the character.
struct Piece {
    enum class Kind : int { Dot, DashThird };
    int offset;
    Kind kind;
};

/// One key-down element of a character: where it starts (samples into the character) and
/// how long it lasts.
struct Element {
    int offset;
    int length;
    bool dash = false;
};

/// A character at a given timing.
struct CharTemplate {
    std::vector<Piece> pieces;
    std::vector<Element> elements;
    double duration = 0; ///< samples, key-down of the last element included
};

/// Every character of kMorseCodes at one timing, and the evidence tables the search reads.
struct CharacterModel {
    Timing timing;
    int dotLength = 0;                   ///< samples in a dot piece
    int dashPiece = 0;                   ///< samples in a third of a dash
    std::vector<CharTemplate> templates; ///< indexed as kMorseCodes
    /// Log likelihood ratio of key-down over key-up for one piece starting at each sample.
    std::vector<float> dot;
    std::vector<float> dash;
    /// The evidence of a whole element starting at each sample: a dot piece, or a dash's
    /// three thirds. With slack, of an element starting within the slack either side of
    /// there (a hand's elements drift within a character): the log of the prior-weighted
    /// mean of those starts' likelihood ratios.
    std::vector<float> dotElement;
    std::vector<float> dashElement;
};

/// How a piece's evidence weighs the amplitude it is given.
enum class Evidence {
    /// The carrier has the amplitude given.
    Steady,
    /// The carrier may also have faded to a fraction of it: a piece clearly over the noise
    /// but well under the amplitude still counts as key-down. For a first search, when the
    /// amplitude is known only from the energies around each point.
    FadeTolerant,
    /// The carrier may have faded anywhere, however far under the amplitude given: a piece
    /// whose every third holds a carrier clearly over the noise is key-down with at least
    /// half the evidence of a piece heard in full. For the last search of a strong line
    /// whose elements' powers spread widely, where a fade too short for the amplitude to
    /// follow would otherwise split a character or turn a dash into a dot.
    Faded,
};

/// Builds the model for a stretch: `prefix` its running sums, `amp` the carrier amplitude
/// at each sample (noise of unit variance per sample), `t` the timing. With `power`, the
/// running sums of the samples' power (powerSums), each piece is weighed against the noise
/// in the piece itself wherever that is well above unit variance: the noise followed is the
/// stretch's, and a static crash or the noise a fast AGC pumps up in a word space is far
/// above it there, and was heard as dots. Evidence::Faded needs `power` too; without them it
/// is Evidence::Steady. `slackUnits` (units) lets each element of a character start that far
/// either side of where the timing puts it.
/// With `phase` (not empty), each piece is weighed against the carrier's phase that the
/// elements heard near it tell, as well as against its magnitude (Evidence::FadeTolerant
/// leaves the phase unknown); the elements' evidence, and their slack, are then built on that.
/// With `offTone`, each piece may also lie some hertz off the tone (a chirp, a drift between
/// elements), its phase then unknown; the model takes about twice as long to build.
CharacterModel buildCharacterModel(const std::vector<std::complex<double>>& prefix,
                                   const std::vector<float>& amp, Timing t,
                                   Evidence evidence = Evidence::Steady,
                                   std::span<const double> power = {}, double slackUnits = 0,
                                   const PhaseReference* phase = nullptr, bool offTone = false);

/// ln I0(x), the log of the modified Bessel function of order 0, for any x (|x| is used).
double logBesselI0(double x);

} // namespace kestavo::audio
