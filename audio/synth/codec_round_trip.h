// Lossy codecs round trips for the test signals: the samples encoded (Ogg Vorbis, MP3) and
// decoded again in memory by libsndfile, as a station's published recording would be.
#pragma once

#include <vector>

namespace kestavo::audio::synth {

/// The samples after encoding to Ogg Vorbis and decoding again (in memory, by
/// libsndfile), as a station's recording would be. `quality` 0 to 1 (0.4 is about
/// 64 kbit/s at 48 kHz mono). Throws std::runtime_error when the codec fails.
std::vector<float> oggVorbisRoundTrip(const std::vector<float>& samples, double sampleRate,
                                      double quality = 0.4);

/// Whether this libsndfile writes MPEG layer III at `sampleRate` (it needs LAME).
bool mp3Writable(double sampleRate);

/// The samples after an MP3 round trip at the lowest constant bit rate the format offers at
/// this sample rate (8 kbit/s at 8 kHz, MPEG 2.5), trimmed or padded to their length with
/// the encoder's delay taken out. Throws std::runtime_error when the codec fails or is
/// missing.
std::vector<float> mp3RoundTrip(const std::vector<float>& samples, double sampleRate);

} // namespace kestavo::audio::synth
