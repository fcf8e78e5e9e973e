// Lossy codec round trips in memory, through libsndfile's virtual I/O.
#include "audio/synth/codec_round_trip.h"

#include "audio/synth/recording_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kestavo::audio::synth {

namespace {

// A growing byte buffer that libsndfile reads and writes through its virtual I/O.
struct MemoryFile {
    // What the encoder has written so far, and after the rewind what the decoder reads; it only
    // grows, so an overwrite never shortens the stream.
    std::vector<unsigned char> bytes;
    sf_count_t pos = 0;

    // `p` is the user-data pointer given to sf_open_virtual. The cast is unchecked, so both opens
    // must pass the address of a MemoryFile.
    static MemoryFile& of(void* p) { return *static_cast<MemoryFile*>(p); }
    static sf_count_t length(void* p) { return static_cast<sf_count_t>(of(p).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* p) {
        MemoryFile& m = of(p);
        sf_count_t base = 0;
        if (whence == SEEK_CUR)
            base = m.pos;
        else if (whence == SEEK_END)
            base = static_cast<sf_count_t>(m.bytes.size());
        const sf_count_t to = base + offset;
        // A target before the start is refused and leaves `pos` as it was; one beyond the end is
        // accepted, and read and write below both cope with it.
        if (to < 0)
            return -1;
        m.pos = to;
        return m.pos;
    }
    static sf_count_t read(void* dst, sf_count_t count, void* p) {
        MemoryFile& m = of(p);
        const auto size = static_cast<sf_count_t>(m.bytes.size());
        // Clamped at both ends: with 100 bytes and pos 90, a request for 20 gives 10; with pos 120
        // the remainder is -20 and becomes 0, which reads as end of file.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m.pos));
        if (n > 0)
            std::memcpy(dst, m.bytes.data() + m.pos, static_cast<std::size_t>(n));
        m.pos += n;
        return n;
    }
    static sf_count_t write(const void* src, sf_count_t count, void* p) {
        MemoryFile& m = of(p);
        const auto end = static_cast<std::size_t>(m.pos + count);
        // Grows only when the write passes the end, so going back to patch a header keeps what
        // follows. After a seek past the end the gap is filled with zeros: 100 bytes, pos 120 and
        // count 10 make 130 bytes.
        if (end > m.bytes.size())
            m.bytes.resize(end);
        std::memcpy(m.bytes.data() + m.pos, src, static_cast<std::size_t>(count));
        m.pos += count;
        return count;
    }
    static sf_count_t tell(void* p) { return of(p).pos; }

    static SF_VIRTUAL_IO io() { return {&length, &seek, &read, &write, &tell}; }
};

// With a null `f`, sf_strerror reports the error of the last failed open, the only source left
// when there is no handle.
[[noreturn]] void codecFailed(const char* codec, SNDFILE* f) {
    throw std::runtime_error(std::string(codec) + " round trip: " + sf_strerror(f));
}

// Encodes with `format` (after `configure` on the open file) and decodes again.
template <typename Configure>
std::vector<float> roundTrip(const char* codec, const std::vector<float>& samples,
                             double sampleRate, int format, Configure configure) {
    MemoryFile file;
    SF_VIRTUAL_IO io = MemoryFile::io();
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = 1;
    info.format = format;
    // libsndfile keeps the address of `file` for its callbacks, so `file` must stay in place until
    // the handle is closed.
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!out)
        codecFailed(codec, nullptr);
    // Encoder settings must come before the first samples are written, as they cannot change once
    // encoding has begun.
    configure(out);
    const auto frames = static_cast<sf_count_t>(samples.size());
    if (writeFramesInBlocks(out, samples.data(), frames, 1) != frames) {
        // Copied before sf_close, because the handle is needed to look up its error.
        const std::string why = sf_strerror(out);
        sf_close(out);
        throw std::runtime_error(std::string(codec) + " round trip: " + why);
    }
    // Closing makes the encoder flush its last block through the write callback; decoding sooner
    // would lose the end of the signal.
    sf_close(out);

    // The encoder leaves `pos` where it stopped writing, while the decoder has to start at the
    // stream's header.
    file.pos = 0;
    SF_INFO inInfo{};
    SNDFILE* in = sf_open_virtual(&io, SFM_READ, &inInfo, &file);
    if (!in)
        codecFailed(codec, nullptr);
    std::vector<float> decoded(static_cast<std::size_t>(std::max<sf_count_t>(0, inInfo.frames)));
    const sf_count_t got = sf_readf_float(in, decoded.data(), inInfo.frames);
    sf_close(in);
    // The decoder may deliver fewer frames than the header announced; the zeros left over are cut
    // off.
    decoded.resize(static_cast<std::size_t>(std::max<sf_count_t>(0, got)));
    return decoded;
}

constexpr int kMp3Format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// LAME's encoder delay (576 samples) and the layer III decoder's (529): libsndfile 1.2.0
// hands them back at the start of the decoded samples.
constexpr std::size_t kMp3DelaySamples = 576 + 529;

} // namespace

std::vector<float> oggVorbisRoundTrip(const std::vector<float>& samples, double sampleRate,
                                      double quality) {
    return roundTrip("Ogg Vorbis", samples, sampleRate, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                     [&](SNDFILE* out) {
                         sf_command(out, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
                     });
}

bool mp3Writable(double sampleRate) {
    // Asks about the format alone: no file is opened and nothing is encoded.
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = 1;
    info.format = kMp3Format;
    return sf_format_check(&info) != 0;
}

std::vector<float> mp3RoundTrip(const std::vector<float>& samples, double sampleRate) {
    if (!mp3Writable(sampleRate))
        throw std::runtime_error("MP3 round trip: this libsndfile cannot write MPEG layer III");
    std::vector<float> decoded =
        roundTrip("MP3", samples, sampleRate, kMp3Format, [](SNDFILE* out) {
            int mode = SF_BITRATE_MODE_CONSTANT;
            double compression = 1; // the lowest bit rate
            sf_command(out, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
            sf_command(out, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
        });
    decoded.erase(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                         kMp3DelaySamples, decoded.size())));
    // The codec works in whole frames, so the length has to be restored. If 8,000 samples came
    // back as 9,216, removing 1,105 leaves 8,111 and the last 111 go; a short result is filled up
    // with silence.
    decoded.resize(samples.size(), 0.0f);
    return decoded;
}

} // namespace kestavo::audio::synth
