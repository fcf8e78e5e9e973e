// The squelch: every decision that what a stretch holds is noise is taken here, in two
// steps, and each says why (StretchVerdict and SquelchReason, what kestavo_listen --explain
// prints). Before the search, stretchSquelch: nothing stood out of the noise, the runs fit
// no speed, or they stray from the Morse grid as far as noise's do (keyedLikeNoise). After
// it, squelchReason for each line: too few characters, a carrier too weak, characters that
// beat key-up only narrowly, or nearly without dashes from loose keying. The stages before
// find and measure, and drop nothing they were given: the tone tracker decides where to
// listen (until it has found a keyed tone, nothing is heard: NoTone), the hard decisions
// what stands out of the noise, the timing estimate which speed the runs fit, and the
// amplitude's floor (limitFadeDepth) keeps the search from reading dots into the noise of a
// word space.
//
// Both of the squelch's errors are measured by the audio benchmark: its false alarms as the
// characters printed in each zoo condition's noise alone and in the noise-only parts of the
// recordings (0 on every kind), its misses as the zoo's "lost" column (characters sent in
// lines that no heard line overlaps) and the recordings' "silent" seconds (a strong tone for
// 3 s or longer that gave no line).
#pragma once

#include "audio/keying/character_model.h"
#include "audio/keying/grammar_search.h"
#include "audio/keying/stretch_report.h"
#include "audio/keying/timing_estimate.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestavo::audio {

/// One line as decoded from a stretch.
struct DecodedLine {
    std::string text;
    std::vector<float> confidence; ///< one per character of `text`, blanks included
    long begin = 0;                ///< first and one past the last baseband sample of the line
    long end = 0;
    double unitSamples = 0;
};

/// A line the search found, before the squelch: its characters [first, last) of the path,
/// where it lies, and what the squelch weighs.
struct LineCandidate {
    std::size_t first = 0;
    std::size_t last = 0;
    long begin = 0;
    long end = 0;
    double meanUnitSnr = 0;   ///< the carrier's energy per unit over the noise density
    double meanCharScore = 0; ///< the characters' mean log likelihood ratio
    double dashShare = 0;     ///< the share of its characters' elements that are dashes
};

/// True when a line is heard clearly enough to be put out: at least two characters, a
/// carrier clearly over the noise, characters that clearly beat key-up, from a stretch not
/// keyed like noise (`keying`, the fit of the stretch's hard decisions), and, for a line
/// nearly without dashes, a stretch keyed as closely to the Morse grid as keying heard well
/// (a train of equal pulses, crashes ringing in a narrow filter, is heard as E, I, S and H,
/// and its pulses fit any unit as long as they are: only its gaps tell it from keying).
bool passesSquelch(const LineCandidate& line, const KeyingFit& keying);

/// Why passesSquelch drops a line: the first of its tests that fails, or None.
SquelchReason squelchReason(const LineCandidate& line, const KeyingFit& keying);

/// The largest mean misfit from the Morse grid that a stretch of `runs` fitted runs may have
/// and be taken for keying: a set number of standard errors under noise's mean misfit, so
/// that a stretch of few runs must fit closer (noise's few runs fit a grid of their own
/// more often by chance). 0 for no runs.
double keyingLimit(int runs);

/// True when a stretch's keying strays from the Morse grid as far as noise's does
/// (`keying` from its hard decisions, over keyingLimit): such a stretch holds no line,
/// however strong its tone (codec artefacts, an AGC pumping on static, crashes ringing in a
/// narrow filter key tones of their own).
bool keyedLikeNoise(const KeyingFit& keying);

/// Whether a stretch is searched at all: why not (NothingAboveNoise, NoSpeed or
/// KeyedLikeNoise), or nothing when it is. `coarse` is the timing of its hard decisions (a
/// unit of 0 when they fit no speed) and `keying` their fit; no line of a stretch keyed like
/// noise would pass squelchReason.
std::optional<StretchVerdict> stretchSquelch(const Timing& coarse, const KeyingFit& keying);

/// Splits the path into lines (each starting at a character the search marked as a line
/// start), `samples` long stretch, `amp` the carrier amplitude used.
std::vector<LineCandidate> lineCandidates(const std::vector<CharEvent>& chars,
                                          const CharacterModel& model,
                                          const std::vector<float>& amp, int samples);

/// The lines of the path that pass the squelch (`keying` the fit of the stretch's hard
/// decisions), with their text and confidences; `spans` (optional) receives where every
/// line the search found lies, squelched or not, and `report` (optional) how many were found
/// and why the longest one dropped was dropped.
std::vector<DecodedLine> squelchedLines(const std::vector<CharEvent>& chars,
                                        const CharacterModel& model, const std::vector<float>& amp,
                                        int samples, const KeyingFit& keying,
                                        std::vector<std::pair<long, long>>* spans,
                                        StretchReport* report = nullptr);

} // namespace kestavo::audio
