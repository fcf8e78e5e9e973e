// The synthesiser: random lines, laying out the keying (the beacon's and another
// station's), handing it to the signal chain, and the character error rate.
#include "audio/synth/beacon_synth.h"

#include "audio/keying/morse_table.h"
#include "audio/synth/signal_chain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kestavo::audio::synth {

namespace {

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
        const Fist& f = o.fist;
        // A hand's swing of speed, and its scatter (drawn only for a fist that has them, so
        // that every other signal stays as it was).
        double period = 1;
        double phase = 0;
        if (f.speedSwing > 0) {
            period = 6 + 9 * unit01(rng);
            phase = 2 * std::numbers::pi * unit01(rng);
        }
        const auto unitAt = [&](double at) {
            const double swing =
                f.speedSwing *
                std::sin(2 * std::numbers::pi * (at - line.startSeconds) / period + phase);
            return 1.2 / (line.wpm * (1 + swing));
        };
        const auto scatter = [&](double len) {
            return f.jitter > 0 ? len * (1 + f.jitter * (2 * unit01(rng) - 1)) : len;
        };
        double gap = 0; // the gap owed before the next character, in units
        bool any = false;
        for (char c : text) {
            if (isBlank(c)) {
                if (any)
                    gap = 7 * o.gapStretch;
                continue;
            }
            const std::string_view code = morseCode(c);
            if (code.empty())
                continue;
            const double unit = unitAt(t);
            t += std::max(0.0, gap - f.markExtra) * unit;
            for (std::size_t i = 0; i < code.size(); ++i) {
                if (i > 0)
                    t += scatter((1 - f.markExtra) * unit);
                const double len =
                    scatter(((code[i] == '-' ? line.weight : 1) + f.markExtra) * unit);
                keys.push_back({t, t + len});
                t += len;
            }
            const double charGap = f.charGapMax > f.charGapMin
                                       ? f.charGapMin + (f.charGapMax - f.charGapMin) * unit01(rng)
                                       : f.charGapMin;
            gap = 3 * o.gapStretch * charGap;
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

// The frequency pull of a chirping transmitter, sample by sample: `hz` at each key-down,
// settling exponentially; the pull of the latest key-down holds until the next.
std::vector<float> chirpPull(const std::vector<KeyDown>& keys, const Chirp& chirp, double fs,
                             std::size_t n) {
    std::vector<float> pull(n, 0.0f);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto from = static_cast<std::size_t>(std::max(0.0, std::floor(keys[k].on * fs)));
        const std::size_t to =
            k + 1 < keys.size() ? static_cast<std::size_t>(std::floor(keys[k + 1].on * fs)) : n;
        for (std::size_t i = from; i < std::min(to, n); ++i) {
            const double since = std::max(0.0, i / fs - keys[k].on);
            pull[i] = static_cast<float>(chirp.hz * std::exp(-since / chirp.seconds));
        }
    }
    return pull;
}

// A line another station might send: a call, a report or a few words of a contact.
std::string otherStationLine(std::mt19937_64& rng) {
    static constexpr const char* kWords[] = {
        "TNX", "FER", "CALL", "UR", "RST", "599", "5NN", "73",  "GM",  "GE",  "OP",  "NAME", "QTH",
        "WX",  "HR",  "FB",   "TU", "ES",  "PSE", "AGN", "RIG", "ANT", "SRI", "QSB", "HW",   "?"};
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> few(1, 3);
    std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
    auto callSign = [&] {
        std::string c(1, kLetters[letter(rng)]);
        if (few(rng) > 1)
            c += kLetters[letter(rng)];
        c += static_cast<char>('0' + digit(rng));
        for (int i = few(rng); i > 0; --i)
            c += kLetters[letter(rng)];
        return c;
    };
    const std::string me = callSign();
    switch (few(rng)) {
    case 1:
        return "CQ CQ DE " + me + " " + me + " K";
    case 2:
        return callSign() + " DE " + me + " UR RST 5NN 5NN BK";
    default: {
        std::string line = me;
        for (int i = few(rng) + 2; i > 0; --i)
            line += std::string(" ") + kWords[word(rng)];
        return line;
    }
    }
}

// Another station sending for the whole signal from its first second on; its lines go to
// `sent`, its key envelope is returned.
std::vector<float> keyOtherStation(const SynthOptions& o, std::size_t n, std::uint64_t seed,
                                   std::vector<SentLine>& sent) {
    std::mt19937_64 rng = effectStream(seed, EffectStream::OtherCw);
    SynthOptions other;
    other.wpm = o.otherCw.wpm;
    other.toneHz = o.toneHz + o.otherCw.offsetHz;
    other.pauseMinSeconds = 0.5;
    other.pauseMaxSeconds = 2;
    other.leadSeconds = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    const double seconds = static_cast<double>(n) / o.sampleRate;
    std::vector<KeyDown> keys;
    for (double t = other.leadSeconds; t < seconds;) {
        t = layOut({otherStationLine(rng)}, other, rng, sent, keys);
        other.leadSeconds = t + other.pauseMinSeconds +
                            (other.pauseMaxSeconds - other.pauseMinSeconds) *
                                std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    }
    return keyEnvelope(keys, o.sampleRate, o.riseSeconds, n);
}

// Renders the signal of `n` samples for the beacon's key-down intervals (none for noise).
std::vector<float> render(const std::vector<KeyDown>* keys, std::size_t n, const SynthOptions& o,
                          std::mt19937_64& rng, std::uint64_t seed, Signal& s) {
    Keying keying;
    std::vector<float> env, pull, other;
    if (keys) {
        env = keyEnvelope(*keys, o.sampleRate, o.riseSeconds, n);
        keying.beacon = &env;
        if (o.chirp.hz != 0) {
            pull = chirpPull(*keys, o.chirp, o.sampleRate, n);
            keying.chirpHz = &pull;
        }
    }
    if (o.otherCw.offsetHz != 0) {
        other = keyOtherStation(o, n, seed, s.otherLines);
        keying.other = &other;
    }
    return renderChain(keying, n, o, rng, seed);
}

void checkOptions(const SynthOptions& o) {
    if (!(o.sampleRate > 0) || !(o.wpm > 0) || !(o.wpm * (1 - o.speedChange) > 0))
        throw std::invalid_argument("sample rate and speed must be positive");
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

std::vector<std::string> randomContactLines(std::uint64_t seed, int count) {
    std::mt19937_64 rng(seed);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(otherStationLine(rng));
    return lines;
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
    s.samples = render(&keys, n, options, rng, seed, s);
    if (options.sCurve.peakHzPerSecond != 0 || !options.retunes.empty())
        for (SentLine& l : s.lines)
            l.toneHz += dopplerOffset(options.sCurve, l.startSeconds, s.seconds()) +
                        retuneOffset(options.retunes, l.startSeconds);
    return s;
}

Signal noiseOnly(double seconds, const SynthOptions& options, std::uint64_t seed) {
    checkOptions(options);
    std::mt19937_64 rng(seed);
    Signal s;
    s.sampleRate = options.sampleRate;
    const auto n = static_cast<std::size_t>(std::max(0.0, seconds) * options.sampleRate);
    s.samples = render(nullptr, n, options, rng, seed, s);
    return s;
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
