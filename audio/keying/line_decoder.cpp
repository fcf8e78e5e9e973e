// Running the decoding stages over one stretch.
#include "audio/keying/line_decoder.h"

#include "audio/dsp/baseband_sums.h"
#include "audio/keying/amplitude_tracker.h"
#include "audio/keying/beacon_grammar.h"
#include "audio/keying/character_model.h"
#include "audio/keying/decoder_trace.h"
#include "audio/keying/grammar_search.h"
#include "audio/keying/speed_warp.h"
#include "audio/keying/timing_estimate.h"
#include "audio/keying/timing_search.h"
#include "audio/keying/tone_offset.h"
#include "audio/tone/other_stations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>

namespace kestavo::audio {

namespace {

using Prefix = std::vector<std::complex<double>>;

// A stretch shorter than this (s) holds no line.
constexpr double kShortestStretchSeconds = 0.3;
// The blind amplitude is taken from energies within this many seconds either side.
constexpr double kAmplitudeReachSeconds = 0.25;
// A strong signal gives its level in a few units, so its level follows a fade closely:
// above this energy per unit over the noise density the reach shrinks with the square root
// of the strength, down to a quarter, and to no less than this many units.
constexpr double kSteadyUnitSnr = 100;
constexpr double kClosestReach = 0.25;
constexpr double kLeastReachUnits = 3;
// The previous line's unit is tried as well when it differs from the estimate by more than
// this share, and its decode is kept only when it scores higher by this share of the score
// (a line heard 5 % too fast as other characters scored 7 in 5,100 higher than as sent).
constexpr double kGuessDiffers = 0.04;
constexpr double kGuessMargin = 0.005;
// A pause of this long (s), and this many units, between two characters of the path may lie
// between lines: the beacon pauses 1.5 s or more between its lines, and a line holds word
// spaces of 7 units and a hand's pauses of two or three of them (a stretch is cut at its
// pauses only where that gives more beacon lines). Not 15 units: at 12 WPM the beacon's
// shortest pause is 15, and two lines of a stretch heard with a unit 3 % long were joined
// at 14.9, the second heard with the first's dash weight as other characters.
constexpr double kLinePauseSeconds = 1.2;
constexpr double kLinePauseUnits = 12;
// Above this energy per unit over the noise density (about -6 dB in 2,500 Hz at 20 WPM) a
// fading line's first search allows for fades within the blind amplitude's reach; below it
// the level is known too roughly for a fade to be told from noise, and allowing for one
// cost sensitivity.
constexpr double kFadingFromUnitSnr = 40;
// A stretch is heard warped to one unit only when its keying then fits the Morse grid by
// this share of its misfit as it was, or closer: a keyer's, warped by the scatter of its
// local units in noise, fits no better. Not much closer: a hand's uneven gaps between
// characters stay as uneven once warped and keep the misfit high (0.85 turned down half the
// hand-sent lines whose swing the warp took out).
constexpr double kWarpGain = 0.95;
// A hand's keying, once warped, is searched with each element of a character free to start
// up to kHandSlackUnits either side of where the character's timing puts it: a hand's
// elements and gaps each vary by a tenth and drift apart within a character, and a rigid
// template missed the last dot of a "C" and heard "K". So is keying whose hard decisions
// stray from the Morse grid by more than kUnevenMisfit of an element (a keyer's stray by
// 0.02-0.05 at +10 dB and at most about 0.11 at -3 dB, a hand's by 0.08-0.18, a fading
// carrier's by 0.07-0.2: fading smears the edges the hard decisions see), by
// kUnevenSlackUnits. Chosen on the zoo's tuning seeds: a threshold of 0.08 cost a keyer at
// -3 dB 3 % of its characters; slack of 0.3 for a hand was worse than 0.4 at every level,
// 0.5 cost fading lines. For uneven keying 0.3 and 0.4 were even on the tuning seeds; 0.4 cost
// the hand-sent recordings six characters of 126 in the phrases they hold (their dashes run
// from 2.9 to 4.9 units in one line, which slack in where an element starts does not mend).
constexpr double kHandSlackUnits = 0.4;
constexpr double kUnevenMisfit = 0.10;
constexpr double kUnevenSlackUnits = 0.3;
// A swing of speed is taken out in at most this many passes: each leaves about a quarter of
// what the one before left, the smoothing over a few characters trailing the swing.
constexpr int kWarpPasses = 3;
// A stretch's strength for an operator: the carrier's power over the noise in the bandwidth
// signal-to-noise ratios are quoted in (Hz), from this quantile of its 20 ms sums (the
// key-down ones: keying is down about half the time, a line's word spaces included).
constexpr double kQuotedBandwidthHz = 2500;
constexpr double kStrengthSumSeconds = 0.02;
constexpr double kStrengthQuantile = 0.9;
// Strengths under this (dB) are quoted as this: nothing stands out of the noise.
constexpr double kWeakestQuotedDb = -30;

// The key-down carrier's power over the noise in kQuotedBandwidthHz (dB), from the prefix
// sums of a stretch at `rate` with noise of unit variance per sample.
double stretchSnrDb(const Prefix& prefix, double rate) {
    const int window = std::max(1, static_cast<int>(std::lround(kStrengthSumSeconds * rate)));
    std::vector<double> sums;
    for (std::size_t s = 0; s + window < prefix.size(); s += window)
        sums.push_back(std::norm(prefix[s + window] - prefix[s]) / window);
    // A coherent sum of `window` samples holds the carrier's power `window` times over and
    // the noise's once.
    const double carrier = (percentile(sums, kStrengthQuantile) - 1) / window;
    const double snr = carrier * rate / kQuotedBandwidthHz;
    return snr > 0 ? std::max(10 * std::log10(snr), kWeakestQuotedDb) : kWeakestQuotedDb;
}

// The coarse timing of a whole stretch and the hard decisions it came from.
struct CoarseKeying {
    Timing timing;
    KeyingFit fit;
    KeyRuns runs;
};

// The middle of every pause between two characters of the path of at least kLinePauseSeconds
// and kLinePauseUnits (samples), heard with `model`.
std::vector<long> pausesBetween(const std::vector<CharEvent>& chars, const CharacterModel& model,
                                double rate) {
    std::vector<long> pauses;
    const double u = model.timing.unit;
    const double frame = u / kFramesPerUnit;
    const double least = std::max(kLinePauseSeconds * rate, kLinePauseUnits * u);
    for (std::size_t k = 1; k < chars.size(); ++k) {
        const double end =
            chars[k - 1].frame * frame + model.templates[chars[k - 1].symbol].duration;
        const double start = chars[k].frame * frame;
        if (start - end >= least)
            pauses.push_back(std::lround((start + end) / 2));
    }
    return pauses;
}

// One decode of a stretch with one speed and dash weight for all of it; `handSent` when it
// is a hand's keying (its swing of speed taken out by a warp). `spans` receives
// where every line the search found lies, squelched or not, `coarseOut` (optional) the
// coarse timing (a unit of 0 when the stretch was too short to time), and `pausesOut`
// (optional) where the path pauses as long as between lines.
std::vector<DecodedLine> decodeOnce(const std::vector<std::complex<float>>& y,
                                    const LineDecoderOptions& options, bool handSent,
                                    std::vector<std::pair<long, long>>* spans,
                                    StretchReport* report, CoarseKeying* coarseOut,
                                    std::vector<long>* pausesOut = nullptr) {
    const int m = static_cast<int>(y.size());
    const double rate = options.sampleRate;
    StretchReport unused;
    StretchReport& r = report ? *report : unused;
    if (m < rate * kShortestStretchSeconds) {
        r.verdict = StretchVerdict::TooShort;
        return {};
    }
    const Prefix prefix = prefixSums(y);
    if (report)
        r.snrDb = stretchSnrDb(prefix, rate);
    CoarseKeying local;
    CoarseKeying& c = coarseOut ? *coarseOut : local;
    c.timing = coarseTiming(prefix, rate, options.wpmHint, &c.fit, &c.runs);
    const Timing coarse = c.timing;
    const KeyingFit& keying = c.fit;
    r.runs = keying.runs;
    r.misfit = keying.misfit;
    r.misfitLimit = keyingLimit(keying.runs);
    if (coarse.unit > 0)
        r.wpm = 1.2 * rate / coarse.unit;
    if (const std::optional<StretchVerdict> dropped = stretchSquelch(coarse, keying)) {
        r.verdict = *dropped;
        return {};
    }
    // Keying that strays from the grid is searched with its elements free to move a little.
    const double slackUnits = handSent                        ? kHandSlackUnits
                              : keying.misfit > kUnevenMisfit ? kUnevenSlackUnits
                                                              : 0;
    // Heavy noise can mislead the estimate from hard decisions; the speed of the line
    // heard before is then tried too, and the likelier decode kept. The two are weighed
    // without slack, and the one kept is heard with it: elements free to move fit a unit a
    // few percent short better than the true one (bug-sent lines at -3 dB were heard each
    // with the unit of the one before, shorter every line).
    std::vector<Timing> candidates{coarse};
    const std::vector<double> power = powerSums(y);
    if (options.unitGuess > 0 && std::abs(options.unitGuess / coarse.unit - 1) > kGuessDiffers)
        candidates.push_back({options.unitGuess, coarse.weight});
    const bool weighed = candidates.size() > 1;
    // Hears the stretch at `candidate`; false when a strong signal's keying gives its speed
    // well enough that the previous line's speed need not be tried.
    const auto hear = [&](const Timing& candidate, double slack, SearchResult& r,
                          CharacterModel& mo, std::vector<float>& a) {
        const double unit = candidate.unit;
        a = blindAmplitude(prefix, unit, kAmplitudeReachSeconds * rate);
        const double strength = lineStrength(a, unit);
        const double closeness =
            std::clamp(std::sqrt(kSteadyUnitSnr / strength), kClosestReach, 1.0);
        if (closeness < 1 && &candidate != &candidates.front())
            return false;
        if (closeness < 1)
            a = blindAmplitude(
                prefix, unit,
                std::max(closeness * kAmplitudeReachSeconds * rate, kLeastReachUnits * unit));
        limitFadeDepth(a, strength, unit);
        r = searchBest(power, prefix, a, candidate, mo, closeness, rate,
                       strength > kFadingFromUnitSnr, slack);
        if (traceOn(1))
            std::fprintf(stderr,
                         "stretch %d samples: unit %.2f w %.2f -> %.2f weight %.2f score %.1f\n", m,
                         unit, candidate.weight, mo.timing.unit, mo.timing.weight, r.score);
        return true;
    };
    std::vector<float> amp;
    CharacterModel model;
    SearchResult result;
    const Timing* kept = &candidates.front();
    for (const Timing& candidate : candidates) {
        std::vector<float> a;
        CharacterModel mo;
        SearchResult heard;
        if (!hear(candidate, weighed ? 0 : slackUnits, heard, mo, a))
            continue;
        // The line heard before gives the speed only when its decode is clearly likelier:
        // a unit a few percent off reads a line as other characters that score as well.
        const double needed =
            &candidate == &candidates.front()
                ? result.score
                : result.score + kGuessMargin * std::abs(static_cast<double>(result.score));
        if (heard.score > needed) {
            result = std::move(heard);
            model = std::move(mo);
            amp = std::move(a);
            kept = &candidate;
        }
    }
    if (weighed && slackUnits > 0)
        hear(*kept, slackUnits, result, model, amp);
    if (result.chars.empty()) {
        r.verdict = StretchVerdict::NoCharacters;
        return {};
    }
    r.wpm = 1.2 * rate / model.timing.unit;
    if (pausesOut)
        *pausesOut = pausesBetween(result.chars, model, rate);
    std::vector<DecodedLine> lines =
        squelchedLines(result.chars, model, amp, m, keying, spans, report);
    r.linesOut = static_cast<int>(lines.size());
    r.verdict = lines.empty() ? StretchVerdict::LinesSquelched : StretchVerdict::Lines;
    return lines;
}

// The warp that gives a sender's moving speed one unit over the stretch `y` (timed as
// `coarse`), when its keying then fits the Morse grid clearly better than as it was; empty
// otherwise. The local unit is a smoothed one and trails a swing of speed; what it leaves is
// measured again on the warped stretch, and taken out too while that fits better still.
// `warpedOut` receives the stretch warped.
SpeedWarp senderWarp(const std::vector<std::complex<float>>& y, const CoarseKeying& coarse,
                     const LineDecoderOptions& options,
                     std::vector<std::complex<float>>& warpedOut) {
    if (coarse.timing.unit <= 0)
        return {};
    SpeedWarp warp;
    CoarseKeying now = coarse;
    for (int pass = 0; pass < kWarpPasses; ++pass) {
        const SpeedWarp step = speedWarp(
            now.runs, now.timing, static_cast<int>(warp.warped() ? warp.source.size() : y.size()));
        if (!step.warped())
            break;
        SpeedWarp composed = step;
        if (warp.warped())
            for (int& s : composed.source)
                s = static_cast<int>(warp.sourceOf(s));
        std::vector<std::complex<float>> warped = applyWarp(y, composed);
        CoarseKeying next;
        next.timing = coarseTiming(prefixSums(warped), options.sampleRate, options.wpmHint,
                                   &next.fit, &next.runs);
        if (traceOn(1))
            std::fprintf(stderr, "warp %d: misfit %.3f of %d runs -> %.3f of %d runs\n", pass,
                         now.fit.misfit, now.fit.runs, next.fit.misfit, next.fit.runs);
        if (next.timing.unit <= 0 || next.fit.runs <= 0 ||
            next.fit.misfit > kWarpGain * now.fit.misfit)
            break;
        warp = std::move(composed);
        now = std::move(next);
        warpedOut = std::move(warped);
    }
    return warp;
}

// The lines of a stretch heard with one speed and dash weight for each line (`handSent` as
// for decodeOnce); `coarseOut` (optional) receives the whole stretch's coarse timing.
std::vector<DecodedLine> decodeLines(const std::vector<std::complex<float>>& y,
                                     const LineDecoderOptions& options, bool handSent,
                                     StretchReport* report, CoarseKeying* coarseOut = nullptr) {
    std::vector<std::pair<long, long>> spans;
    std::vector<long> pauses;
    std::vector<DecodedLine> lines =
        decodeOnce(y, options, handSent, &spans, report, coarseOut, &pauses);
    // Several lines in one stretch: each line may have its own speed and dash weight, so
    // each is decoded again on its own, from halfway after the line before to halfway
    // before the line after. Lines a pause apart that the search took for one (the second
    // heard with the first's timing, as other characters) are cut at the pause.
    std::vector<long> cuts;
    for (std::size_t i = 1; i < spans.size(); ++i)
        cuts.push_back((spans[i - 1].second + spans[i].first) / 2);
    const bool atPauses = cuts.empty();
    if (atPauses)
        cuts = pauses;
    if (cuts.empty())
        return lines;
    const std::vector<DecodedLine> whole = std::exchange(lines, {});
    const long m = static_cast<long>(y.size());
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const long lo = i == 0 ? 0 : cuts[i - 1];
        const long hi = i == cuts.size() ? m : cuts[i];
        if (hi <= lo)
            continue;
        const std::vector<std::complex<float>> part(y.begin() + lo, y.begin() + hi);
        for (DecodedLine& line : decodeOnce(part, options, handSent, nullptr, nullptr, nullptr)) {
            line.begin += lo;
            line.end += lo;
            lines.push_back(std::move(line));
        }
    }
    // Cut at its pauses, a stretch is heard so only when that gives more beacon lines: plain
    // text and a beacon's long gaps between characters are heard whole, with one timing.
    const auto tagged = [](const std::vector<DecodedLine>& ls) {
        return std::count_if(ls.begin(), ls.end(),
                             [](const DecodedLine& l) { return isBeaconLine(l.text); });
    };
    if (atPauses && tagged(lines) <= tagged(whole))
        return whole;
    if (report) {
        report->linesOut = static_cast<int>(lines.size());
        if (lines.empty() && report->verdict == StretchVerdict::Lines)
            report->verdict = StretchVerdict::LinesSquelched;
        else if (!lines.empty())
            report->verdict = StretchVerdict::Lines;
    }
    return lines;
}

} // namespace

std::vector<DecodedLine> decodeStretch(const std::vector<std::complex<float>>& stretch,
                                       const LineDecoderOptions& options, StretchReport* report) {
    const StretchReport before = report ? *report : StretchReport{};
    // The stages below sum each element coherently: the tone's last hertz are taken out first.
    const std::vector<std::complex<float>> y =
        removeOffsets(stretch, toneOffsets(stretch, options.sampleRate), options.sampleRate);
    CoarseKeying coarse;
    std::vector<DecodedLine> lines = decodeLines(y, options, false, report, &coarse);
    // The warp serves a sender whose speed moves: a hand sending plain text. The beacon's
    // keyer holds its speed, and a stretch that holds one of its frames is heard as it is, as
    // is one heard with a tagged beacon line when warped (two stations keying in turn at their
    // own speeds would pass for one that changes speed, and be heard as one line). Free text
    // heard with a tag before the warp does not count: the grammar expects a tag, and read
    // "AS1" into the start of a hand's contact heard with the wrong unit. Nor does a frame's
    // body heard after it: a hand's characters standing apart like words are one-character
    // words, mostly hex ("B D 7 M 5 9 9 C ALL ? F B"), and its line was kept as heard
    // unwarped ("B D KS K 599 C ETFEAI UD FB").
    const auto any = [](const std::vector<DecodedLine>& ls, bool (*test)(std::string_view)) {
        return std::any_of(ls.begin(), ls.end(),
                           [test](const DecodedLine& l) { return test(l.text); });
    };
    if (any(lines, isSureBeaconLine))
        return lines;
    std::vector<std::complex<float>> warpedStretch;
    const SpeedWarp warp = senderWarp(y, coarse, options, warpedStretch);
    if (!warp.warped())
        return lines;
    StretchReport warpedReport = before;
    // The line heard before was timed on the stretch's own time, not on the warped one.
    LineDecoderOptions warpedOptions = options;
    warpedOptions.unitGuess = 0;
    std::vector<DecodedLine> warped =
        decodeLines(warpedStretch, warpedOptions, true, report ? &warpedReport : nullptr);
    if (any(warped, isBeaconLine))
        return lines;
    for (DecodedLine& line : warped) {
        line.begin = warp.sourceOf(line.begin);
        line.end = warp.sourceOf(line.end - 1) + 1;
    }
    if (report)
        *report = warpedReport;
    return warped;
}

} // namespace kestavo::audio
