// Decodes one stretch of noise-normalised complex baseband (the tone mixed to 0 Hz, noise
// of unit variance per sample) into the beacon lines it holds, by running the decoding
// stages in turn: the timing estimate, the amplitude, the character model, the grammar
// search and the squelch. Several lines in one stretch are decoded again one by one, each
// with its own speed.
#pragma once

#include "audio/keying/line_squelch.h"

#include <complex>
#include <vector>

namespace kestavo::audio {

struct LineDecoderOptions {
    double sampleRate = 500; ///< of the baseband (the listener's, BasebandMixer::kRate)
    double wpmHint = 0;      ///< 0: unknown
    double unitGuess = 0;    ///< unit of the line heard before (samples); 0: none
};

/// Decodes a stretch of baseband; lines come out in order. `report`, when given, receives
/// the speed and strength heard and the lines found, or why there were none (its place in
/// the stream and its tone are the caller's to fill).
std::vector<DecodedLine> decodeStretch(const std::vector<std::complex<float>>& y,
                                       const LineDecoderOptions& options,
                                       StretchReport* report = nullptr);

} // namespace kestavo::audio
