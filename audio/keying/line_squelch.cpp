// The squelch of stretches and of lines, and grouping the searched characters into lines.
#include "audio/keying/line_squelch.h"

#include "audio/keying/decoder_trace.h"
#include "audio/keying/morse_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestavo::audio {

namespace {

// A line needs at least this many characters...
constexpr int kLeastChars = 2;
// ...the carrier's estimated energy per unit over the noise density at its characters'
// starts, on average, at least this (about 5 dB: below it the search's text is mostly
// guessed)...
constexpr double kLeastUnitSnr = 3.0;
// ...and its characters' mean log likelihood ratio over key-up at least this.
constexpr double kLeastCharScore = 2.0;

// How noise's keying strays from the Morse grid, measured on the zoo's noises of every kind
// (seeds kept apart from those the figures are reported on): a run strays by 0.38 on
// average, with a spread of 0.16 from run to run, and a stretch's mean over that by 0.035
// from stretch to stretch (kinds of noise, and stretches of one kind, differ). Keying heard
// well strays by under 0.15; a real beacon with long gaps between characters by up to 0.23.
constexpr double kNoiseMisfit = 0.38;
constexpr double kNoiseRunSpread = 0.16;
constexpr double kNoiseStretchSpread = 0.035;
// A stretch is taken for keying only when its mean misfit lies this many standard errors
// under noise's: by chance, one stretch of noise in about 740 (the Gaussian tail). Over many
// runs the limit is 0.275; over ten runs, a line of two or three characters, 0.195.
constexpr double kFalseAlarmZ = 3.0;

// A line with fewer dashes than this share of its elements needs a stretch that strays
// from the Morse grid by no more than keying heard well does. A train of equal pulses is
// heard as E, I, S and H with a stray dash (crashes ringing in a 500 Hz filter: under 0.14,
// from stretches straying by 0.2 and more). Text keys about 40 % of its elements as dashes:
// 8 letters of English fall under 0.2 in 4 % of lines, 16 letters in 0.7 %, and are lost
// only when keyed loosely as well. (Lines nearly all of dashes are not held to it: a frame
// of zeros is one.) Keying heard well strays by under 0.15.
constexpr double kLeastDashShare = 0.2;
constexpr double kWellKeyedMisfit = 0.15;

} // namespace

double keyingLimit(int runs) {
    if (runs <= 0)
        return 0;
    const double error = std::sqrt(kNoiseRunSpread * kNoiseRunSpread / runs +
                                   kNoiseStretchSpread * kNoiseStretchSpread);
    return kNoiseMisfit - kFalseAlarmZ * error;
}

bool keyedLikeNoise(const KeyingFit& keying) {
    return keying.runs <= 0 || keying.misfit > keyingLimit(keying.runs);
}

std::optional<StretchVerdict> stretchSquelch(const Timing& coarse, const KeyingFit& keying) {
    if (coarse.unit <= 0)
        return keying.keyDownRuns > 0 ? StretchVerdict::NoSpeed : StretchVerdict::NothingAboveNoise;
    if (keyedLikeNoise(keying))
        return StretchVerdict::KeyedLikeNoise;
    return std::nullopt;
}

SquelchReason squelchReason(const LineCandidate& line, const KeyingFit& keying) {
    if (static_cast<int>(line.last - line.first) < kLeastChars)
        return SquelchReason::TooFewChars;
    if (line.meanUnitSnr < kLeastUnitSnr)
        return SquelchReason::TooWeak;
    if (line.meanCharScore < kLeastCharScore)
        return SquelchReason::UnclearChars;
    if (keyedLikeNoise(keying))
        return SquelchReason::KeyedLikeNoise;
    if (line.dashShare < kLeastDashShare && keying.misfit > kWellKeyedMisfit)
        return SquelchReason::LooseFewDashes;
    return SquelchReason::None;
}

bool passesSquelch(const LineCandidate& line, const KeyingFit& keying) {
    return squelchReason(line, keying) == SquelchReason::None;
}

std::vector<LineCandidate> lineCandidates(const std::vector<CharEvent>& chars,
                                          const CharacterModel& model,
                                          const std::vector<float>& amp, int samples) {
    std::vector<LineCandidate> lines;
    const double u = model.timing.unit;
    const double frame = u / kFramesPerUnit;
    std::size_t i = 0;
    while (i < chars.size()) {
        std::size_t k = i + 1;
        while (k < chars.size() && !chars[k].lineStart)
            ++k;
        double total = 0;
        double unitSnr = 0;
        std::size_t elements = 0;
        std::size_t dashes = 0;
        for (std::size_t c = i; c < k; ++c) {
            total += chars[c].score;
            const std::string_view code = kMorseCodes[chars[c].symbol].elements;
            elements += code.size();
            dashes += static_cast<std::size_t>(std::count(code.begin(), code.end(), '-'));
            const int s0 = static_cast<int>(std::lround(chars[c].frame * frame));
            const double a = amp[std::clamp(s0, 0, samples - 1)];
            unitSnr += a * a * u;
        }
        const int count = static_cast<int>(k - i);
        LineCandidate line;
        line.first = i;
        line.last = k;
        line.begin = std::lround(chars[i].frame * frame);
        line.end =
            std::min<long>(samples, std::lround(chars[k - 1].frame * frame +
                                                model.templates[chars[k - 1].symbol].duration));
        line.meanUnitSnr = unitSnr / count;
        line.meanCharScore = total / count;
        line.dashShare = elements ? double(dashes) / double(elements) : 0;
        lines.push_back(line);
        i = k;
    }
    return lines;
}

std::vector<DecodedLine> squelchedLines(const std::vector<CharEvent>& chars,
                                        const CharacterModel& model, const std::vector<float>& amp,
                                        int samples, const KeyingFit& keying,
                                        std::vector<std::pair<long, long>>* spans,
                                        StretchReport* report) {
    std::vector<DecodedLine> out;
    std::size_t longestDropped = 0;
    for (const LineCandidate& c : lineCandidates(chars, model, amp, samples)) {
        if (spans)
            spans->emplace_back(c.begin, c.end);
        const SquelchReason reason = squelchReason(c, keying);
        const bool passes = reason == SquelchReason::None;
        std::string text;
        if (traceOn(1) || report)
            for (std::size_t k = c.first; k < c.last; ++k)
                text += kMorseCodes[chars[k].symbol].ch;
        if (report) {
            ++report->linesFound;
            if (!passes && c.last - c.first > longestDropped) {
                longestDropped = c.last - c.first;
                report->squelched = reason;
                report->droppedText = text;
            }
        }
        if (traceOn(1)) {
            std::fprintf(stderr,
                         "line %s: %zu chars, unit SNR %.1f, char score %.2f, dashes %.2f, "
                         "misfit %.3f of %d runs: %s\n",
                         passes ? "out" : "squelched", c.last - c.first, c.meanUnitSnr,
                         c.meanCharScore, c.dashShare, keying.misfit, keying.runs, text.c_str());
        }
        if (!passes)
            continue;
        DecodedLine line;
        line.unitSamples = model.timing.unit;
        line.begin = c.begin;
        line.end = c.end;
        for (std::size_t k = c.first; k < c.last; ++k) {
            if (chars[k].spaceBefore && k > c.first) {
                line.text += ' ';
                line.confidence.push_back(1.0f);
            }
            const MorseCode& code = kMorseCodes[chars[k].symbol];
            const std::string_view printed =
                code.printed.empty() ? std::string_view(&code.ch, 1) : code.printed;
            line.text += printed;
            line.confidence.insert(line.confidence.end(), printed.size(), chars[k].confidence);
        }
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace kestavo::audio
