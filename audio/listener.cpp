#include "audio/listener.h"

#include "audio/line_decoder.h"
#include "audio/tone_tracker.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <soxr.h>
#include <span>
#include <utility>

namespace kestavo::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInternalRate = ToneTracker::kRate;
// Sample rates the listener accepts; outside them it hears nothing.
constexpr double kLowestRate = 1000;
constexpr double kHighestRate = 1'000'000;
// The mixer runs this far behind the spectrum, so that the tone is known before its
// samples are mixed (and a tone found late applies to the start of the signal too).
constexpr int kDelay = 3 * 8000;
// Live: the mixer runs only half a spectrum behind, and a pause of 8 units (at least
// 0.45 s) ends a line; word spaces are 7 units. A line is then mixed again from the kept
// samples with the tone as known at its end, so that a tone found during the first line
// applies to all of it, as with the full look-ahead.
constexpr int kLiveDelay = ToneTracker::kFftSize / 2;
constexpr int kRingSize = 32768; // >= kDelay + ToneTracker::kFftSize
// Live, the samples of the longest stretch are kept (131 s).
constexpr int kLiveRingSize = 1 << 20;
// Baseband: 16 samples at 8 kHz summed, 500 samples a second.
constexpr int kDecimation = 16;
constexpr double kBasebandRate = kInternalRate / kDecimation;
// Low-pass on the baseband: keying sidebands pass (a 40 WPM unit and its edges lie within
// about 50 Hz), a carrier 100 Hz or more away does not.
constexpr int kLowPassTaps = 69;
constexpr double kLowPassHz = 70;
// Activity: 20 ms coherent sums, judged over 100 ms.
constexpr int kSubBlock = 10;
constexpr int kBlock = 5;
constexpr double kActiveLevel = 3.5;
// Live, a line's end is placed at its last 20 ms sum this far above the noise (a false one
// comes about once a minute), not at the end of the last active block.
constexpr double kLiveKeyLevel = 8;
// Only for a line whose such sums average this much: a weaker one has too few of them, and
// its end is the end of its last active block.
constexpr double kLiveStrongLevel = 32;
constexpr double kActiveLevelOfThree = 2.5;
// A stretch starts this long before its first activity and ends this long after its last.
// Live, before the tone is found the first activity may come up to a few seconds into the
// line; the stretch then reaches further back.
constexpr long kLead = 500;
constexpr long kLiveLead = 2000;
constexpr long kTail = 250;
// Longest stretch decoded at once, so memory stays bounded: at most this many seconds and
// this many Morse units (the search's work grows with the units).
constexpr long kLongestStretch = static_cast<long>(150 * kBasebandRate);
constexpr double kLongestStretchUnits = 2400;
// A quiet spell this long inside a stretch is where a stretch that grows too long is cut.
constexpr int kQuietBlocks = 5;
constexpr float kLargest = 1e4f;
constexpr double kLimit = 30;

// One decimated sample made safe: non-finite values become 0, and a limiter far above any
// real carrier (it would be over 55 dB above the noise in 1 Hz) keeps a burst of clicks or
// a level the noise estimate has not caught up with yet from outweighing a whole line.
std::complex<float> limited(std::complex<double> y) {
    if (!std::isfinite(y.real()) || !std::isfinite(y.imag()))
        return 0;
    const double magnitude = std::abs(y);
    if (magnitude > kLimit)
        y *= kLimit / magnitude;
    return std::complex<float>(y);
}

// The factor that gives a decimated sample unit noise variance, from the noise variance of
// one 8 kHz sample; 0 while no noise has been measured (digital silence at the start, or a
// resampler's first samples, must not be taken as a loud signal).
double scaleFor(double noise) {
    return noise > 0 ? 1.0 / std::sqrt(kDecimation * std::max(noise, 1e-30)) : 0.0;
}

// The spectrum frame centred nearest an 8 kHz sample.
std::int64_t frameAt(std::int64_t sample) {
    return std::max<std::int64_t>(0, (sample - ToneTracker::kFftSize / 2) / ToneTracker::kHop);
}

// The baseband low-pass: an FIR over the latest kLowPassTaps decimated samples.
struct LowPass {
    const std::vector<float>* taps = nullptr;
    std::vector<std::complex<float>> history = std::vector<std::complex<float>>(kLowPassTaps);
    int at = 0;

    std::complex<float> push(std::complex<float> y) {
        history[at] = y;
        at = (at + 1) % kLowPassTaps;
        std::complex<float> out = 0;
        for (int k = 0; k < kLowPassTaps; ++k)
            out += (*taps)[k] * history[(at + k) % kLowPassTaps];
        return out;
    }
};

} // namespace

struct BeaconListener::State {
    double sampleRate = 0;
    bool valid = false;
    ListenHints hints;
    std::vector<HeardLine> lines;

    soxr_t resampler = nullptr;
    std::vector<float> inChunk;
    std::vector<float> outChunk;

    std::unique_ptr<ToneTracker> tracker;
    std::vector<float> ring; // the latest 8 kHz samples
    std::int64_t ringSize = 0;
    std::int64_t total = 0; // 8 kHz samples received
    std::int64_t mixed = 0; // 8 kHz samples mixed to baseband
    std::vector<float> window = std::vector<float>(ToneTracker::kFftSize);

    double phase = 0;
    double blockTone = 0;
    double blockScale = 1;
    std::complex<double> acc;
    int accCount = 0;
    std::vector<float> lowPass;
    LowPass filter;

    // Baseband kept for the stretch under way.
    std::vector<std::complex<float>> buffer;
    long bufferStart = 0; // baseband index of buffer[0]
    long basebandTotal = 0;
    std::complex<float> sub;
    int subCount = 0;
    double blockSum = 0;
    double previousLevels[2] = {1, 1};
    int blockCount = 0;
    bool inStretch = false;
    long stretchStart = 0;
    long lastActive = 0;
    long lastKey = 0;     // end of the latest 20 ms sum clearly above the noise
    long previousEnd = 0; // end of the stretch decoded last
    // The 20 ms sums clearly above the noise in the stretch under way: how many, and their
    // summed energy.
    int keyCount = 0;
    double keyEnergy = 0;
    int quietBlocks = 0;
    long quietAt = 0; // middle of the latest quiet spell inside the stretch

    double unit = 0.06 * kBasebandRate; // last heard unit (baseband samples)
    bool heard = false;

    ~State() {
        if (resampler)
            soxr_delete(resampler);
    }

    void feed8k(const float* x, std::size_t n);
    void mixOne();
    bool remix(long from, long to, std::vector<std::complex<float>>& out) const;
    void pushBaseband(std::complex<float> y);
    void decode(long from, long to);
    void trim(long keepFrom);
    long livePause() const;
    long liveStretchStart(long firstActive) const;
    void flush();
};

BeaconListener::BeaconListener(double sampleRate, ListenHints hints)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.sampleRate = sampleRate;
    s.hints = hints;
    if (!std::isfinite(s.hints.wpm) || s.hints.wpm < 0)
        s.hints.wpm = 0;
    if (!std::isfinite(s.hints.toneHz) || s.hints.toneHz < 0)
        s.hints.toneHz = 0;
    s.valid = std::isfinite(sampleRate) && sampleRate >= kLowestRate && sampleRate <= kHighestRate;
    if (!s.valid)
        return;
    if (sampleRate != kInternalRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
        soxr_error_t error = nullptr;
        s.resampler = soxr_create(sampleRate, kInternalRate, 1, &error, &io, &quality, nullptr);
        if (error || !s.resampler) {
            s.resampler = nullptr;
            s.valid = false;
            return;
        }
    }
    s.tracker = std::make_unique<ToneTracker>(s.hints.toneHz, 0.45 * sampleRate);
    s.ringSize = s.hints.live ? kLiveRingSize : kRingSize;
    s.ring.assign(static_cast<std::size_t>(s.ringSize), 0.0f);
    // Blackman-windowed sinc with unit gain at 0 Hz: sums over a unit or longer keep their
    // signal and their noise variance.
    s.lowPass.resize(kLowPassTaps);
    double gain = 0;
    const double mid = (kLowPassTaps - 1) / 2.0;
    for (int k = 0; k < kLowPassTaps; ++k) {
        const double x = k - mid;
        const double fc = kLowPassHz / kBasebandRate;
        const double sinc = x == 0 ? 2 * fc : std::sin(2 * kPi * fc * x) / (kPi * x);
        const double w = 0.42 - 0.5 * std::cos(2 * kPi * k / (kLowPassTaps - 1)) +
                         0.08 * std::cos(4 * kPi * k / (kLowPassTaps - 1));
        s.lowPass[k] = static_cast<float>(sinc * w);
        gain += s.lowPass[k];
    }
    for (float& c : s.lowPass)
        c = static_cast<float>(c / gain);
    s.filter.taps = &s.lowPass;
}

BeaconListener::~BeaconListener() = default;

void BeaconListener::State::feed8k(const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        ring[total % ringSize] = x[i];
        ++total;
        if (total >= ToneTracker::kFftSize &&
            (total - ToneTracker::kFftSize) % ToneTracker::kHop == 0) {
            const std::int64_t first = total - ToneTracker::kFftSize;
            for (int k = 0; k < ToneTracker::kFftSize; ++k)
                window[k] = ring[(first + k) % ringSize];
            tracker->analyse(window.data());
        }
        while (total - mixed > (hints.live ? kLiveDelay : kDelay))
            mixOne();
    }
}

void BeaconListener::State::mixOne() {
    if (accCount == 0) {
        const std::int64_t frame = frameAt(mixed);
        blockTone = tracker->smoothToneAt(frame);
        blockScale = scaleFor(tracker->noiseAt(frame));
    }
    const float x = ring[mixed % ringSize];
    acc += static_cast<double>(x) * std::polar(1.0, -phase);
    phase += 2 * kPi * blockTone / kInternalRate;
    if (phase > 2 * kPi)
        phase -= 2 * kPi;
    ++mixed;
    if (++accCount == kDecimation) {
        pushBaseband(filter.push(limited(acc * blockScale)));
        acc = 0;
        accCount = 0;
    }
}

// Mixes the baseband samples [from, to) again from the kept 8 kHz samples, with the tone and
// noise as known now. False when the samples are no longer kept.
bool BeaconListener::State::remix(long from, long to, std::vector<std::complex<float>>& out) const {
    const std::int64_t first = std::int64_t(from - (kLowPassTaps - 1)) * kDecimation;
    const std::int64_t last = std::int64_t(to) * kDecimation;
    if (std::max<std::int64_t>(first, 0) < total - ringSize || last > mixed)
        return false;
    LowPass fir;
    fir.taps = &lowPass;
    out.clear();
    out.reserve(static_cast<std::size_t>(to - from));
    double angle = 0;
    for (std::int64_t i = first; i < last; i += kDecimation) {
        if (i < 0) { // before the stream: the low-pass starts from silence, as it did then
            fir.push(0);
            continue;
        }
        const std::int64_t frame = frameAt(i);
        const double tone = tracker->smoothToneAt(frame);
        const double scale = scaleFor(tracker->noiseAt(frame));
        std::complex<double> sum;
        for (int k = 0; k < kDecimation; ++k) {
            sum += static_cast<double>(ring[(i + k) % ringSize]) * std::polar(1.0, -angle);
            angle += 2 * kPi * tone / kInternalRate;
            if (angle > 2 * kPi)
                angle -= 2 * kPi;
        }
        const std::complex<float> y = fir.push(limited(sum * scale));
        if (i >= std::int64_t(from) * kDecimation)
            out.push_back(y);
    }
    return true;
}

void BeaconListener::State::pushBaseband(std::complex<float> y) {
    buffer.push_back(y);
    ++basebandTotal;
    sub += y;
    if (++subCount < kSubBlock)
        return;
    blockSum += std::norm(sub) / kSubBlock;
    if (const double e = std::norm(sub) / kSubBlock; e > kLiveKeyLevel) {
        lastKey = basebandTotal;
        keyEnergy += e;
        ++keyCount;
    }
    sub = 0;
    subCount = 0;
    if (++blockCount < kBlock)
        return;
    // A weak signal may not lift one block far enough; three blocks together then do.
    const double level = blockSum / kBlock;
    const double recent = (level + previousLevels[0] + previousLevels[1]) / 3;
    previousLevels[1] = previousLevels[0];
    previousLevels[0] = level;
    const bool active = level > kActiveLevel || recent > kActiveLevelOfThree;
    blockSum = 0;
    blockCount = 0;

    if (active) {
        if (!inStretch) {
            inStretch = true;
            const long blockStart = basebandTotal - kBlock * kSubBlock;
            stretchStart = hints.live ? liveStretchStart(blockStart)
                                      : std::max(bufferStart, blockStart - kLead);
        }
        const bool strong = keyCount >= 3 && keyEnergy / keyCount > kLiveStrongLevel;
        if (!hints.live || !strong)
            lastActive = basebandTotal;
        else if (lastKey > basebandTotal - kBlock * kSubBlock)
            lastActive = lastKey;
        quietBlocks = 0;
    } else if (++quietBlocks >= kQuietBlocks) {
        quietAt = basebandTotal - quietBlocks * kBlock * kSubBlock / 2;
    }
    const long longest = std::min(kLongestStretch, static_cast<long>(kLongestStretchUnits * unit));
    const long pause = hints.live ? livePause()
                                  : std::max<long>(static_cast<long>(1.2 * kBasebandRate),
                                                   static_cast<long>(12 * unit));
    if (inStretch && basebandTotal - lastActive > pause) {
        const long end = std::min(basebandTotal, lastActive + kTail);
        decode(stretchStart, end);
        inStretch = false;
        previousEnd = end;
        trim(end - kLead);
    } else if (inStretch && basebandTotal - stretchStart >= longest) {
        // Cut at the latest quiet spell if there is one in the later part, else here.
        const long cut = quietAt > stretchStart + longest / 4 ? quietAt : basebandTotal;
        decode(stretchStart, cut);
        stretchStart = cut;
        trim(cut);
    } else if (!inStretch) {
        trim(basebandTotal - kLead);
    }
    if (!inStretch) {
        keyCount = 0;
        keyEnergy = 0;
    }
}

// The pause that ends a line when listening live: 8 units, at least 0.45 s. The unit is the
// one of the line under way (it may differ from the previous line's, or there may be none
// yet), worked out only once a pause is long enough to be in question.
long BeaconListener::State::livePause() const {
    const long shortest = static_cast<long>(0.45 * kBasebandRate);
    if (!inStretch || basebandTotal - lastActive <= shortest)
        return shortest;
    const long from = std::max(stretchStart, bufferStart);
    const std::span<const std::complex<float>> sofar(buffer.data() + (from - bufferStart),
                                                     buffer.data() + buffer.size());
    LineDecoderOptions options;
    options.sampleRate = kBasebandRate;
    options.wpmHint = hints.wpm;
    double u = estimateUnit(sofar, options);
    if (heard)
        u = std::max(u, unit);
    else if (u <= 0)
        return static_cast<long>(1.2 * kBasebandRate);
    return std::max(shortest, static_cast<long>(8 * u));
}

// Where a stretch starts when listening live, given its first active block: kLead before
// it, or kLiveLead while the tone is not found or was found only just now (the line may have
// begun before its activity could be seen), and never before the previous stretch's end or
// the oldest sample kept.
long BeaconListener::State::liveStretchStart(long firstActive) const {
    const double foundSeconds =
        double(tracker->frames() - tracker->foundAt()) * ToneTracker::kHop / kInternalRate;
    const bool justFound = tracker->foundAt() < 0 || foundSeconds * kBasebandRate < kLiveLead;
    const long oldestKept = static_cast<long>((total - ringSize) / kDecimation) + kLowPassTaps;
    return std::max({previousEnd, firstActive - (justFound ? kLiveLead : kLead), oldestKept});
}

void BeaconListener::State::trim(long keepFrom) {
    keepFrom = std::clamp(keepFrom, bufferStart, basebandTotal);
    if (keepFrom - bufferStart > 4096 || keepFrom == basebandTotal) {
        buffer.erase(buffer.begin(), buffer.begin() + (keepFrom - bufferStart));
        bufferStart = keepFrom;
    }
}

void BeaconListener::State::decode(long from, long to) {
    to = std::min(to, basebandTotal);
    if (to <= from)
        return;
    std::vector<std::complex<float>> stretch;
    if (!hints.live || !remix(from, to, stretch)) {
        from = std::max(from, bufferStart);
        if (to <= from)
            return;
        stretch.assign(buffer.begin() + (from - bufferStart), buffer.begin() + (to - bufferStart));
    }
    LineDecoderOptions options;
    options.sampleRate = kBasebandRate;
    options.wpmHint = hints.wpm;
    if (heard)
        options.unitGuess = unit;
    for (DecodedLine& d : decodeStretch(stretch, options)) {
        HeardLine line;
        line.text = std::move(d.text);
        line.confidence = std::move(d.confidence);
        // The low-pass delays the baseband by half its length.
        const double delay = (kLowPassTaps - 1) / 2.0;
        line.startSeconds = std::max(0.0, (from + d.begin - delay) / kBasebandRate);
        line.endSeconds = std::max(0.0, (from + d.end - delay) / kBasebandRate);
        lines.push_back(std::move(line));
        unit = d.unitSamples;
        heard = true;
    }
}

void BeaconListener::State::flush() {
    while (mixed < total)
        mixOne();
    if (inStretch) {
        decode(stretchStart, basebandTotal);
        inStretch = false;
    }
    trim(basebandTotal);
}

void BeaconListener::push(const float* samples, std::size_t count) {
    State& s = *state_;
    if (!s.valid || !samples)
        return;
    constexpr std::size_t kChunk = 4096;
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        s.inChunk.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = samples[i];
            s.inChunk[i] = std::isfinite(v) ? std::clamp(v, -kLargest, kLargest) : 0.0f;
        }
        if (!s.resampler) {
            s.feed8k(s.inChunk.data(), n);
        } else {
            std::size_t offset = 0;
            while (offset < n) {
                const std::size_t room =
                    static_cast<std::size_t>((n - offset) * kInternalRate / s.sampleRate) + 64;
                s.outChunk.resize(room);
                std::size_t used = 0;
                std::size_t made = 0;
                soxr_process(s.resampler, s.inChunk.data() + offset, n - offset, &used,
                             s.outChunk.data(), room, &made);
                s.feed8k(s.outChunk.data(), made);
                if (used == 0 && made == 0)
                    break;
                offset += used;
            }
        }
        samples += n;
        count -= n;
    }
}

void BeaconListener::finish() {
    State& s = *state_;
    if (!s.valid)
        return;
    if (s.resampler) {
        s.outChunk.resize(4096);
        for (int guard = 0; guard < 1000; ++guard) {
            std::size_t made = 0;
            soxr_process(s.resampler, nullptr, 0, nullptr, s.outChunk.data(), s.outChunk.size(),
                         &made);
            if (made == 0)
                break;
            s.feed8k(s.outChunk.data(), made);
        }
    }
    s.flush();
}

std::vector<HeardLine> BeaconListener::takeLines() {
    return std::exchange(state_->lines, {});
}

double BeaconListener::toneHz() const {
    return state_->heard && state_->tracker ? state_->tracker->currentTone() : 0;
}

double BeaconListener::wpm() const {
    return state_->heard ? 1.2 * kBasebandRate / state_->unit : 0;
}

} // namespace kestavo::audio
