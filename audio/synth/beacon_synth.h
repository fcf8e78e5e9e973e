// Seeded test signals of the beacon for tests and benchmarks: random beacon lines keyed as
// Morse on an audio tone, with the impairments of a real reception (noise of several kinds,
// static, fading, Doppler, AGC, other signals, the receiver's filter, level, a lossy codec),
// and the character error rate that scores what a decoder heard against what was sent.
// receiver_zoo.h names sets of these impairments as real receivers deliver them.
//
// Everything is deterministic for a given seed. The library is not linked into the
// products.
#pragma once

#include "audio/synth/channel_effects.h"
#include "audio/synth/codec_round_trip.h"
#include "audio/synth/receiver_filters.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestavo::audio::synth {

/// The five beacon line kinds by their tag.
enum class BeaconKind : std::uint8_t { AS1, AS2, AS3, AS4, AS5 };

/// The Morse elements of one character ('.' dot, '-' dash), or empty when the character
/// has no Morse code. Known: A-Z, 0-9 and / = ? . , - (lower-case letters as upper case).
std::string_view morseCode(char c);

/// A random line of one kind, upper case. AS2 to AS5: the tag and random hex digits of the
/// frame's exact length; with `spacedFields` a blank stands between the tag and each field
/// (as operators write them: "AS2 00 01 2A 0 0123 8F 0"), otherwise none. AS1: the tag, a
/// blank and one to five random words of letters, digits and now and then punctuation.
std::string randomBeaconLine(std::mt19937_64& rng, BeaconKind kind, bool spacedFields);

/// `count` random lines of all five kinds in random order (each kind equally likely);
/// frames have blanks between their fields in about half of the lines.
std::vector<std::string> randomBeaconLines(std::uint64_t seed, int count);

/// `count` random lines of a contact as operators send them: a call, an exchange of
/// reports, call signs and the words of a chat.
std::vector<std::string> randomContactLines(std::uint64_t seed, int count);

/// How a sender departs from the Morse grid; the defaults depart in nothing. (The dash
/// length is SynthOptions::weightMin and weightMax.)
struct Fist {
    /// A keyer's weighting: each mark is lengthened, and the gap after it shortened, by this
    /// share of a unit (0.2: dots of 60 % duty; -0.2: of 40 %).
    double markExtra = 0;
    /// A hand's speed swings within a line by up to this share either way, as a sine over a
    /// period drawn from 6 to 15 s for each line.
    double speedSwing = 0;
    /// Each element and each gap inside a character lasts its length times a factor drawn
    /// from 1 ± jitter.
    double jitter = 0;
    /// Each gap between characters lasts the norm times a factor drawn from [charGapMin,
    /// charGapMax] (under 1: characters run together).
    double charGapMin = 1;
    double charGapMax = 1;
};

/// How lines are keyed and what happens to the signal on its way. Defaults: a clean,
/// steady 1 kHz tone at 20 WPM and 8 kHz sampling.
struct SynthOptions {
    double sampleRate = 8000;
    /// Base speed in words per minute (PARIS: one unit lasts 1.2 / WPM seconds).
    double wpm = 20;
    /// Each line's speed is wpm × (1 + u), u drawn uniformly from ±speedChange.
    double speedChange = 0;
    /// Dash length in units, drawn for each line uniformly from [weightMin, weightMax].
    double weightMin = 3;
    double weightMax = 3;
    /// Tone at the start of the signal, and its linear drift.
    double toneHz = 1000;
    double driftHzPerSecond = 0;
    /// Key-down carrier power over the noise power in 2,500 Hz, in dB (under fading, the
    /// mean carrier power). Infinity: no noise. Needs sampleRate >= 5,000.
    double snrDb = std::numeric_limits<double>::infinity();
    /// Rayleigh fading: the largest Doppler shift of the fading process, in Hz (0.05 to 1
    /// for ionospheric and spin fading); 0 for a steady carrier.
    double fadingHz = 0;
    /// A fast AGC on the final signal (attack about 2 ms, decay about 20 ms), as a
    /// receiving station applies before recording: the level of the recording no longer
    /// tells signal from noise.
    bool agc = false;
    /// An unkeyed carrier this far from the tone (Hz, either sign; 0 for none), at this
    /// power relative to the key-down carrier (dB). It drifts with the tone.
    double interfererOffsetHz = 0;
    double interfererDb = 0;
    /// Raised-cosine rise and fall time of each element, so keying makes no clicks.
    double riseSeconds = 0.005;
    /// Pause between lines, drawn uniformly from [pauseMinSeconds, pauseMaxSeconds].
    double pauseMinSeconds = 1.5;
    double pauseMaxSeconds = 3.0;
    /// Quiet (noise only) before the first and after the last line.
    double leadSeconds = 1.0;
    /// Peak amplitude of the key-down carrier before the AGC (full scale is 1).
    double amplitude = 0.25;

    // What the beacon's keying and the receiver add; the defaults add nothing. In a signal
    // the order is: the keyed tone (chirp, fading, spin nulls, Doppler), the interferers, the
    // noise and static, the receiver's passband, its AGC, then the audio path (gain, hum,
    // floor, clip, quantisation) and the codec.

    /// Gaps between characters and words stretched by this factor while the elements keep
    /// their speed (Farnsworth-like spacing).
    double gapStretch = 1;
    Fist fist{};
    Chirp chirp{};
    FadingSpectrum fadingSpectrum = FadingSpectrum::Clarke;
    /// Rician fading: the steady path's power over the scattered power (0: Rayleigh).
    double ricianK = 0;
    SpinNulls spinNulls{};
    /// Doppler S-curve of the beacon alone (the other signals keep their frequency).
    DopplerCurve sCurve{};
    /// Retuning of the receiver, which moves every signal it hears.
    std::vector<RetuneStep> retunes{};
    OtherCw otherCw{};
    NoiseShape noise{};
    StaticCrashes crashes{};
    Passband passband{};
    /// An AGC after the passband in place of the fast one that `agc` gives.
    Agc receiverAgc{};
    MainsHum hum{};
    /// The sound card: gain (dB), floor (dBFS), clip at full scale, quantisation bits.
    OutputStage output{};
    Codec codec = Codec::None;
};

/// One line as it was sent.
struct SentLine {
    std::string text;
    double startSeconds = 0; ///< start of its first element
    double endSeconds = 0;   ///< end of its last element
    double wpm = 0;
    double weight = 0; ///< dash length in units
    double toneHz = 0; ///< tone at the line's start
};

/// A synthesised signal: mono samples and what was sent in them.
struct Signal {
    double sampleRate = 0;
    std::vector<float> samples;
    std::vector<SentLine> lines;
    /// What another station sent in the signal (SynthOptions::otherCw); the last line may
    /// be cut off by the end of the signal.
    std::vector<SentLine> otherLines;

    /// The sent lines joined by line feeds (no line end after the last).
    std::string text() const;
    double seconds() const { return samples.size() / sampleRate; }
};

/// Keys `lines` one after another, a pause between two lines, and applies the options.
/// Word gaps (7 units) stand for blanks; characters without Morse code are skipped.
/// Throws std::invalid_argument for a sample rate under 5,000 Hz with noise, or a
/// non-positive speed or sample rate.
Signal synthesize(const std::vector<std::string>& lines, const SynthOptions& options,
                  std::uint64_t seed);

/// A signal without the beacon's keying: the noise (and other signals, receiver and codec)
/// that `synthesize` would give with these options, for `seconds`.
Signal noiseOnly(double seconds, const SynthOptions& options, std::uint64_t seed);

/// Character errors of a heard text against the sent text: the edit distance (insertions,
/// deletions and substitutions count one each) between the two with all white space
/// removed and letters upper-cased, and the number of sent characters counted.
struct CharacterErrors {
    std::size_t errors = 0;
    std::size_t sent = 0;

    /// errors / sent; when nothing was sent, the number of characters heard.
    double rate() const;
    CharacterErrors& operator+=(const CharacterErrors& o) {
        errors += o.errors;
        sent += o.sent;
        return *this;
    }
};

CharacterErrors characterErrors(std::string_view sent, std::string_view heard);

/// Shorthand for characterErrors(sent, heard).rate().
double characterErrorRate(std::string_view sent, std::string_view heard);

} // namespace kestavo::audio::synth
