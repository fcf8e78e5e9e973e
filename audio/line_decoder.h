// Decodes one stretch of noise-normalised complex baseband (the tone mixed to 0 Hz, noise
// of unit variance per sample) into the beacon lines it holds: the speed and dash weight
// are estimated, the amplitude is followed through fades, and a search over the beacon's
// grammar finds the most likely text. Lines that do not beat noise clearly are dropped.
#pragma once

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace kestavo::audio {

struct DecodedLine {
    std::string text;
    std::vector<float> confidence;
    long begin = 0; // first and one past the last baseband sample of the line
    long end = 0;
    double unitSamples = 0;
};

struct LineDecoderOptions {
    double sampleRate = 500; // of the baseband
    double wpmHint = 0;      // 0: unknown
    double unitGuess = 0;    // unit of the line heard before (samples); 0: none
};

/// Decodes a stretch of baseband; lines come out in order.
std::vector<DecodedLine> decodeStretch(const std::vector<std::complex<float>>& y,
                                       const LineDecoderOptions& options);

/// A quick estimate of the Morse unit (samples) from hard decisions on the keying; 0 when
/// the stretch holds too little keying to tell.
double estimateUnit(std::span<const std::complex<float>> y, const LineDecoderOptions& options);

/// ln I0(x), the log of the modified Bessel function of order 0, for x >= 0.
double logBesselI0(double x);

} // namespace kestavo::audio
