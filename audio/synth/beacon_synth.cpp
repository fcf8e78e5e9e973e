// The synthesiser: laying out the keying, rendering the channel, the codec round trip, and
// the character error rate.
#include "audio/synth/beacon_synth.h"

#include "audio/morse_table.h"
#include "audio/synth/recording_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace kestavo::audio::synth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Field lengths of each frame kind after its tag, in the order they are sent. The last
// four characters of an AS5 frame carry no field but belong to the frame. Kept here on
// purpose rather than taken from the decoder: the lines the tests send are then written
// from an independent reading of the frame layout, which the decoder is checked against.
constexpr std::array<int, 5> kAs2Fields{6, 1, 4, 2, 1};
constexpr std::array<int, 6> kAs3Fields{1, 1, 1, 1, 2, 1};
constexpr std::array<int, 12> kAs4Fields{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1};
constexpr std::array<int, 7> kAs5Fields{2, 2, 2, 2, 2, 1, 4};

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <std::size_t N>
std::string frameLine(std::mt19937_64& rng, const char* tag, const std::array<int, N>& fields,
                      bool spaced) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::uniform_int_distribution<int> digit(0, 15);
    std::string line = tag;
    for (int length : fields) {
        if (spaced)
            line += ' ';
        for (int i = 0; i < length; ++i)
            line += kHex[digit(rng)];
    }
    return line;
}

std::string textLine(std::mt19937_64& rng) {
    static constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr char kPunct[] = "/=?.,-";
    std::uniform_int_distribution<int> words(1, 5);
    std::uniform_int_distribution<int> letters(2, 7);
    std::uniform_int_distribution<int> alnum(0, 35);
    std::uniform_int_distribution<int> punct(0, 5);
    std::bernoulli_distribution withPunct(0.15);
    std::string line = "AS1";
    const int n = words(rng);
    for (int w = 0; w < n; ++w) {
        line += ' ';
        const int len = letters(rng);
        const bool p = withPunct(rng);
        std::uniform_int_distribution<int> where(1, len - 1);
        const int at = p ? where(rng) : -1;
        for (int i = 0; i < len; ++i)
            line += (i == at) ? kPunct[punct(rng)] : kAlnum[alnum(rng)];
    }
    return line;
}

// One key-down interval, in seconds from the start of the signal.
struct KeyDown {
    double on;
    double off;
};

// Lays out the elements of each line; fills the line records and the key-down intervals.
// Returns the end of the last element.
double layOut(const std::vector<std::string>& lines, const SynthOptions& o, std::mt19937_64& rng,
              std::vector<SentLine>& sent, std::vector<KeyDown>& keys) {
    std::uniform_real_distribution<double> unit01(0.0, 1.0);
    double t = o.leadSeconds;
    bool first = true;
    for (const std::string& text : lines) {
        if (!first)
            t += o.pauseMinSeconds + (o.pauseMaxSeconds - o.pauseMinSeconds) * unit01(rng);
        first = false;
        SentLine line;
        line.text = text;
        line.wpm = o.wpm * (1 + o.speedChange * (2 * unit01(rng) - 1));
        line.weight = o.weightMin + (o.weightMax - o.weightMin) * unit01(rng);
        line.toneHz = o.toneHz + o.driftHzPerSecond * t;
        line.startSeconds = t;
        const double unit = 1.2 / line.wpm;
        double gap = 0; // the gap owed before the next character
        bool any = false;
        for (char c : text) {
            if (isBlank(c)) {
                if (any)
                    gap = 7 * unit;
                continue;
            }
            const std::string_view code = morseCode(c);
            if (code.empty())
                continue;
            t += gap;
            for (std::size_t i = 0; i < code.size(); ++i) {
                if (i > 0)
                    t += unit;
                const double len = code[i] == '-' ? line.weight * unit : unit;
                keys.push_back({t, t + len});
                t += len;
            }
            gap = 3 * unit;
            any = true;
        }
        line.endSeconds = t;
        sent.push_back(std::move(line));
    }
    return t;
}

// The key envelope, sample by sample: 0 key-up, 1 key-down, raised-cosine edges. Each
// edge starts at the interval's bound, so the half-amplitude points keep the element's
// length.
std::vector<float> keyEnvelope(const std::vector<KeyDown>& keys, double fs, double rise,
                               std::size_t n) {
    std::vector<float> env(n, 0.0f);
    for (const KeyDown& k : keys) {
        const double r = std::min(rise, 0.5 * (k.off - k.on));
        const auto from = static_cast<std::size_t>(std::max(0.0, std::floor(k.on * fs)));
        const auto to = std::min(n, static_cast<std::size_t>(std::ceil((k.off + r) * fs)) + 1);
        for (std::size_t i = from; i < to; ++i) {
            const double t = i / fs;
            double v;
            if (t < k.on)
                v = 0;
            else if (r > 0 && t < k.on + r)
                v = 0.5 - 0.5 * std::cos(std::numbers::pi * (t - k.on) / r);
            else if (t <= k.off)
                v = 1;
            else if (r > 0 && t < k.off + r)
                v = 0.5 + 0.5 * std::cos(std::numbers::pi * (t - k.off) / r);
            else
                v = 0;
            env[i] = std::max(env[i], static_cast<float>(v));
        }
    }
    return env;
}

// Rayleigh fading as a sum of sinusoids (Clarke's model): a complex gain of mean power 1
// whose spectrum spreads over ±maxDoppler Hz.
class Fading {
public:
    Fading(double maxDoppler, std::mt19937_64& rng) {
        std::uniform_real_distribution<double> angle(0.0, kTwoPi);
        for (Path& p : paths_) {
            p.freq = maxDoppler * std::cos(angle(rng));
            p.phase = angle(rng);
        }
    }
    std::complex<double> at(double t) const {
        std::complex<double> g = 0;
        for (const Path& p : paths_)
            g += std::polar(1.0, kTwoPi * p.freq * t + p.phase);
        return g / std::sqrt(static_cast<double>(paths_.size()));
    }

private:
    struct Path {
        double freq;
        double phase;
    };
    std::array<Path, 24> paths_{};
};

// Fills `out` with the options' impairments applied to the key envelope (or to none).
void render(const std::vector<float>* envelope, std::size_t n, const SynthOptions& o,
            std::mt19937_64& rng, std::vector<float>& out) {
    const double fs = o.sampleRate;
    const double a = o.amplitude;
    double sigma = 0;
    if (std::isfinite(o.snrDb)) {
        if (fs < 5000)
            throw std::invalid_argument(
                "noise in 2,500 Hz needs a sample rate of 5,000 Hz or more");
        const double carrierPower = a * a / 2;
        sigma = std::sqrt(carrierPower / std::pow(10.0, o.snrDb / 10) * (fs / 2) / 2500);
    }
    const double interferer =
        o.interfererOffsetHz != 0 ? a * std::pow(10.0, o.interfererDb / 20) : 0;

    std::normal_distribution<double> gauss(0.0, 1.0);
    std::optional<Fading> fading;
    if (o.fadingHz > 0)
        fading.emplace(o.fadingHz, rng);
    // The fading gain changes slowly: evaluate it every millisecond and interpolate.
    const auto fadeStep = std::max<std::size_t>(1, static_cast<std::size_t>(fs / 1000));
    std::complex<double> g0 = 1, g1 = 1;

    // AGC: an envelope that follows the magnitude up in ~2 ms and down in ~20 ms.
    const double attack = 1 - std::exp(-1 / (0.002 * fs));
    const double decay = 1 - std::exp(-1 / (0.020 * fs));
    constexpr double kAgcTarget = 0.3;
    double agcLevel = 0;

    out.assign(n, 0.0f);
    double phase = 0;
    double phaseI = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = i / fs;
        const double f = o.toneHz + o.driftHzPerSecond * t;
        double x = 0;
        const float key = envelope ? (*envelope)[i] : 0.0f;
        if (key > 0) {
            std::complex<double> g = 1;
            if (fading) {
                const std::size_t k = i % fadeStep;
                if (k == 0) {
                    g0 = fading->at(t);
                    g1 = fading->at(t + fadeStep / fs);
                }
                g = g0 + (g1 - g0) * (static_cast<double>(k) / fadeStep);
            }
            x = a * key * (g.real() * std::cos(phase) - g.imag() * std::sin(phase));
        }
        if (interferer > 0)
            x += interferer * std::cos(phaseI);
        if (sigma > 0)
            x += sigma * gauss(rng);
        if (o.agc) {
            const double m = std::abs(x);
            agcLevel += (m > agcLevel ? attack : decay) * (m - agcLevel);
            x = agcLevel > 1e-9 ? x * kAgcTarget / agcLevel : 0;
        }
        out[i] = static_cast<float>(x);
        phase = std::fmod(phase + kTwoPi * f / fs, kTwoPi);
        phaseI = std::fmod(phaseI + kTwoPi * (f + o.interfererOffsetHz) / fs, kTwoPi);
    }
}

void checkOptions(const SynthOptions& o) {
    if (!(o.sampleRate > 0) || !(o.wpm > 0) || !(o.wpm * (1 - o.speedChange) > 0))
        throw std::invalid_argument("sample rate and speed must be positive");
}

// A growing byte buffer that libsndfile reads and writes through its virtual I/O.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t pos = 0;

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
        if (to < 0)
            return -1;
        m.pos = to;
        return m.pos;
    }
    static sf_count_t read(void* dst, sf_count_t count, void* p) {
        MemoryFile& m = of(p);
        const auto size = static_cast<sf_count_t>(m.bytes.size());
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m.pos));
        if (n > 0)
            std::memcpy(dst, m.bytes.data() + m.pos, static_cast<std::size_t>(n));
        m.pos += n;
        return n;
    }
    static sf_count_t write(const void* src, sf_count_t count, void* p) {
        MemoryFile& m = of(p);
        const auto end = static_cast<std::size_t>(m.pos + count);
        if (end > m.bytes.size())
            m.bytes.resize(end);
        std::memcpy(m.bytes.data() + m.pos, src, static_cast<std::size_t>(count));
        m.pos += count;
        return count;
    }
    static sf_count_t tell(void* p) { return of(p).pos; }

    static SF_VIRTUAL_IO io() { return {&length, &seek, &read, &write, &tell}; }
};

[[noreturn]] void codecFailed(SNDFILE* f) {
    throw std::runtime_error(std::string("Ogg Vorbis round trip: ") + sf_strerror(f));
}

} // namespace

std::string_view morseCode(char c) {
    const int i = morseIndex(upper(c));
    return i < 0 ? std::string_view{} : kMorseCodes[i].elements;
}

std::string randomBeaconLine(std::mt19937_64& rng, BeaconKind kind, bool spacedFields) {
    switch (kind) {
    case BeaconKind::AS1:
        return textLine(rng);
    case BeaconKind::AS2:
        return frameLine(rng, "AS2", kAs2Fields, spacedFields);
    case BeaconKind::AS3:
        return frameLine(rng, "AS3", kAs3Fields, spacedFields);
    case BeaconKind::AS4:
        return frameLine(rng, "AS4", kAs4Fields, spacedFields);
    case BeaconKind::AS5:
        return frameLine(rng, "AS5", kAs5Fields, spacedFields);
    }
    return {};
}

std::vector<std::string> randomBeaconLines(std::uint64_t seed, int count) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> kind(0, 4);
    std::bernoulli_distribution spaced(0.5);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<BeaconKind>(kind(rng));
        lines.push_back(randomBeaconLine(rng, k, spaced(rng)));
    }
    return lines;
}

std::string Signal::text() const {
    std::string s;
    for (const SentLine& l : lines) {
        if (!s.empty())
            s += '\n';
        s += l.text;
    }
    return s;
}

Signal synthesize(const std::vector<std::string>& lines, const SynthOptions& options,
                  std::uint64_t seed) {
    checkOptions(options);
    std::mt19937_64 rng(seed);
    Signal s;
    s.sampleRate = options.sampleRate;
    std::vector<KeyDown> keys;
    const double end = layOut(lines, options, rng, s.lines, keys);
    const auto n = static_cast<std::size_t>(
        std::ceil((end + options.riseSeconds + options.leadSeconds) * options.sampleRate));
    const std::vector<float> env = keyEnvelope(keys, options.sampleRate, options.riseSeconds, n);
    render(&env, n, options, rng, s.samples);
    return s;
}

Signal noiseOnly(double seconds, const SynthOptions& options, std::uint64_t seed) {
    checkOptions(options);
    std::mt19937_64 rng(seed);
    Signal s;
    s.sampleRate = options.sampleRate;
    const auto n = static_cast<std::size_t>(std::max(0.0, seconds) * options.sampleRate);
    render(nullptr, n, options, rng, s.samples);
    return s;
}

std::vector<float> oggVorbisRoundTrip(const std::vector<float>& samples, double sampleRate,
                                      double quality) {
    MemoryFile file;
    SF_VIRTUAL_IO io = MemoryFile::io();
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!out)
        codecFailed(nullptr);
    sf_command(out, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const auto frames = static_cast<sf_count_t>(samples.size());
    if (writeFramesInBlocks(out, samples.data(), frames, 1) != frames) {
        const std::string why = sf_strerror(out);
        sf_close(out);
        throw std::runtime_error("Ogg Vorbis round trip: " + why);
    }
    sf_close(out);

    file.pos = 0;
    SF_INFO inInfo{};
    SNDFILE* in = sf_open_virtual(&io, SFM_READ, &inInfo, &file);
    if (!in)
        codecFailed(nullptr);
    std::vector<float> decoded(static_cast<std::size_t>(std::max<sf_count_t>(0, inInfo.frames)));
    const sf_count_t got = sf_readf_float(in, decoded.data(), inInfo.frames);
    sf_close(in);
    decoded.resize(static_cast<std::size_t>(std::max<sf_count_t>(0, got)));
    return decoded;
}

double CharacterErrors::rate() const {
    if (sent == 0)
        return static_cast<double>(errors);
    return static_cast<double>(errors) / static_cast<double>(sent);
}

CharacterErrors characterErrors(std::string_view sent, std::string_view heard) {
    auto squeeze = [](std::string_view s) {
        std::string out;
        out.reserve(s.size());
        for (char c : s)
            if (!isBlank(c))
                out += upper(c);
        return out;
    };
    const std::string a = squeeze(sent);
    const std::string b = squeeze(heard);
    // Levenshtein distance, one row at a time.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({up + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diag = up;
        }
    }
    return {row[b.size()], a.size()};
}

double characterErrorRate(std::string_view sent, std::string_view heard) {
    return characterErrors(sent, heard).rate();
}

} // namespace kestavo::audio::synth
