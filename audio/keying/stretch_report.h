// What the listener made of each stretch of keying it cut: where it lay, the tone, speed and
// strength heard, and the lines it gave or why it gave none. The decisions that a stretch
// is noise are named here, one verdict each, so that an operator can see why a tone that
// sounds keyed printed nothing.
#pragma once

#include <string>

namespace kestavo::audio {

/// Why a stretch gave the lines it gave, or none (the first reason that held).
enum class StretchVerdict {
    Lines,             ///< at least one line came out
    NoTone,            ///< no keyed tone had been found in the band yet
    TooShort,          ///< too short to hold a line
    NothingAboveNoise, ///< no key-down stood clearly out of the noise
    NoSpeed,           ///< its on and off times fit no speed from 8 to 40 WPM
    KeyedLikeNoise,    ///< its on and off times stray from the Morse grid as noise's do
    NoCharacters,      ///< the search found no character in it
    LinesSquelched,    ///< the search found lines, and the squelch dropped every one
};

/// Why the squelch dropped a line the search found.
enum class SquelchReason {
    None,           ///< it passes
    TooFewChars,    ///< fewer than two characters
    TooWeak,        ///< the carrier is too weak over the noise for its text to be heard
    UnclearChars,   ///< its characters beat key-up only narrowly
    KeyedLikeNoise, ///< the stretch it lies in is keyed like noise
    LooseFewDashes, ///< nearly without dashes, from a stretch keyed only loosely
};

/// One stretch as heard.
struct StretchReport {
    double startSeconds = 0; ///< from the stream's first sample
    double endSeconds = 0;
    double toneHz = 0; ///< the tone the stretch was mixed at (at its middle)
    double wpm = 0;    ///< the speed heard; 0 when none was found
    /// The key-down carrier's power over the noise in 2,500 Hz (dB), from the strongest
    /// tenth of its 20 ms sums; very low when nothing stands out.
    double snrDb = 0;
    /// How far its on and off times stray from the Morse grid of the speed heard, and the
    /// most that keying may stray over as many runs (0 runs: not measured).
    double misfit = 0;
    double misfitLimit = 0;
    int runs = 0;
    int linesFound = 0; ///< lines the search found, squelched or not
    int linesOut = 0;   ///< lines that came out
    StretchVerdict verdict = StretchVerdict::NoTone;
    /// For LinesSquelched: why the longest line found was dropped, and its text.
    SquelchReason squelched = SquelchReason::None;
    std::string droppedText;
};

/// A short phrase saying why a stretch gave no line (empty for StretchVerdict::Lines).
std::string describeVerdict(const StretchReport& report);

/// True when a stretch gave no line although its tone stood well out of the noise for
/// several seconds: keying an operator would copy, or a fault to look into.
bool strongButSilent(const StretchReport& report);

/// One line for an operator: where the stretch lay, what was heard and what came of it.
std::string describeStretch(const StretchReport& report);

} // namespace kestavo::audio
