// The listener: the stages of hearing connected in a row. Samples at any rate are resampled
// to the internal rate and kept in a ring; the tone tracker analyses a spectrum frame every
// hop; the mixer, a fixed delay behind, turns them into baseband with the tone and noise as
// known by then; the segmenter cuts the baseband into stretches; the line decoder hears the
// lines in each stretch.
#include "audio/listener.h"

#include "audio/baseband/baseband_mixer.h"
#include "audio/baseband/resampler.h"
#include "audio/baseband/sample_ring.h"
#include "audio/keying/line_decoder.h"
#include "audio/listen_policy.h"
#include "audio/stretch_segmenter.h"
#include "audio/tone/tone_tracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestavo::audio {

namespace {

constexpr double kInternalRate = BeaconListener::kHearingRate;
static_assert(kInternalRate == ToneTracker::kRate, "the tone tracker hears at the listener's rate");
// Sample rates the listener accepts; outside them it hears nothing.
constexpr double kLowestRate = 1000;
constexpr double kHighestRate = 1'000'000;
// Tones are searched up to this share of the source's sample rate (below its Nyquist
// frequency, where a resampled recording holds nothing).
constexpr double kHighestToneShare = 0.45;
static_assert(LineDecoderOptions{}.sampleRate == BasebandMixer::kRate,
              "the line decoder's default rate is the mixer's baseband rate");

} // namespace

struct BeaconListener::State {
    double sampleRate = 0;
    bool valid = false;
    ListenHints hints;
    ListenPolicy policy;
    std::vector<HeardLine> lines;
    std::vector<StretchReport> reports;

    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<SampleRing> ring;
    std::unique_ptr<ToneTracker> tracker;
    std::unique_ptr<BasebandMixer> mixer;
    std::unique_ptr<StretchSegmenter> segmenter;
    std::int64_t mixed = 0; // input samples mixed to baseband
    std::vector<float> frame = std::vector<float>(ToneTracker::kFftSize);

    void take(const float* x, std::size_t n);
    void mixOne();
    StretchSegmenter::StreamState streamState() const;
    void decode(long from, long to);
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
    s.resampler = std::make_unique<Resampler>(sampleRate, kInternalRate);
    if (!s.resampler->valid()) {
        s.valid = false;
        return;
    }
    s.policy = s.hints.live ? ListenPolicy::forLive() : ListenPolicy::forRecording();
    s.ring = std::make_unique<SampleRing>(s.policy.keptSamples);
    s.tracker = std::make_unique<ToneTracker>(s.hints.toneHz, kHighestToneShare * sampleRate);
    for (double hz : s.hints.otherTones)
        if (std::isfinite(hz) && hz > 0)
            s.tracker->keepAside(hz);
    s.mixer = std::make_unique<BasebandMixer>(*s.tracker);
    s.segmenter =
        std::make_unique<StretchSegmenter>(s.policy, BasebandMixer::kRate, s.hints.wpm,
                                           [&s](long from, long to) { s.decode(from, to); });
}

BeaconListener::~BeaconListener() = default;

void BeaconListener::State::take(const float* x, std::size_t n) {
    constexpr int size = ToneTracker::kFftSize;
    for (std::size_t i = 0; i < n; ++i) {
        ring->push(x[i]);
        const std::int64_t total = ring->total();
        if (total >= size && (total - size) % ToneTracker::kHop == 0) {
            for (int k = 0; k < size; ++k)
                frame[k] = ring->at(total - size + k);
            tracker->analyse(frame.data());
        }
        while (ring->total() - mixed > policy.mixDelay)
            mixOne();
    }
}

void BeaconListener::State::mixOne() {
    std::complex<float> y;
    const bool complete = mixer->push(mixed, ring->at(mixed), y);
    ++mixed;
    if (complete)
        segmenter->push(y, streamState());
}

StretchSegmenter::StreamState BeaconListener::State::streamState() const {
    StretchSegmenter::StreamState stream;
    stream.oldestKept = static_cast<long>(ring->oldest() / BasebandMixer::kDecimation) +
                        BasebandMixer::kLowPassTaps + ImpulseBlanker::kHold;
    const double foundSeconds =
        double(tracker->frames() - tracker->foundAt()) * ToneTracker::kHop / kInternalRate;
    stream.toneJustFound = tracker->foundAt() < 0 ||
                           foundSeconds * BasebandMixer::kRate <
                               std::lround(policy.leadBeforeToneSeconds * BasebandMixer::kRate);
    return stream;
}

void BeaconListener::State::decode(long from, long to) {
    to = std::min(to, segmenter->total());
    if (to <= from)
        return;
    const double delay = BasebandMixer::kDelay;
    StretchReport report;
    report.startSeconds = std::max(0.0, (from - delay) / BasebandMixer::kRate);
    report.endSeconds = std::max(0.0, (to - delay) / BasebandMixer::kRate);
    report.toneHz = tracker->toneAt(ToneTracker::frameAt(
        std::llround((report.startSeconds + report.endSeconds) / 2 * ToneTracker::kRate)));
    // Until a keyed tone is found the mixer is tuned to the band's best bin, which wanders
    // through noise and may settle on a steady carrier: what it gave is no line. (A line
    // under way when the tone is found is decoded later, the tone known by then.) A tone
    // the operator gave is listened to from the start.
    if (!tracker->locked() && hints.toneHz <= 0) {
        if (hints.explain)
            reports.push_back(report);
        return;
    }
    std::vector<std::complex<float>> stretch;
    if (!policy.remixLines || !remixBaseband(*ring, *tracker, mixed, from, to, stretch)) {
        from = std::max(from, segmenter->keptFrom());
        if (to <= from)
            return;
        stretch = segmenter->kept(from, to);
    }
    LineDecoderOptions options;
    options.sampleRate = BasebandMixer::kRate;
    options.wpmHint = hints.wpm;
    if (segmenter->heard())
        options.unitGuess = segmenter->heardUnit();
    // The report's measures cost work of their own: they are taken only when asked for.
    std::vector<DecodedLine> decoded =
        decodeStretch(stretch, options, hints.explain ? &report : nullptr);
    if (hints.explain)
        reports.push_back(std::move(report));
    for (DecodedLine& d : decoded) {
        HeardLine line;
        line.text = std::move(d.text);
        line.confidence = std::move(d.confidence);
        line.startSeconds = std::max(0.0, (from + d.begin - delay) / BasebandMixer::kRate);
        line.endSeconds = std::max(0.0, (from + d.end - delay) / BasebandMixer::kRate);
        // The tone the line was heard at tells the tracker whose it was.
        const auto heardAt = [&] {
            const double middle = (line.startSeconds + line.endSeconds) / 2;
            return tracker->toneAt(ToneTracker::frameAt(std::llround(middle * ToneTracker::kRate)));
        };
        if (isOtherStationLine(line.text, line.confidence))
            tracker->setAside(heardAt());
        else if (isBeaconLine(line.text))
            tracker->beaconHeardAt(heardAt());
        lines.push_back(std::move(line));
        segmenter->setHeardUnit(d.unitSamples);
    }
}

void BeaconListener::push(const float* samples, std::size_t count) {
    State& s = *state_;
    if (!s.valid || !samples)
        return;
    s.resampler->push(samples, count, [&s](const float* x, std::size_t n) { s.take(x, n); });
}

void BeaconListener::finish() {
    State& s = *state_;
    if (!s.valid)
        return;
    s.resampler->flush([&s](const float* x, std::size_t n) { s.take(x, n); });
    while (s.mixed < s.ring->total())
        s.mixOne();
    s.segmenter->finish();
}

std::vector<HeardLine> BeaconListener::takeLines() {
    return std::exchange(state_->lines, {});
}

std::vector<StretchReport> BeaconListener::takeReports() {
    return std::exchange(state_->reports, {});
}

double BeaconListener::toneHz() const {
    const State& s = *state_;
    return s.segmenter && s.segmenter->heard() ? s.tracker->currentTone() : 0;
}

double BeaconListener::wpm() const {
    const State& s = *state_;
    return s.segmenter && s.segmenter->heard()
               ? 1.2 * BasebandMixer::kRate / s.segmenter->heardUnit()
               : 0;
}

std::vector<double> BeaconListener::otherStationTones() const {
    const State& s = *state_;
    return s.tracker ? s.tracker->setAsideTones() : std::vector<double>{};
}

} // namespace kestavo::audio
