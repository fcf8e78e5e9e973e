// Saying what became of a stretch.
#include "audio/keying/stretch_report.h"

#include <cstdio>

namespace kestavo::audio {

namespace {

// A stretch at least this strong (dB in 2,500 Hz: an operator copies it with ease) and this
// long (s: a few characters) that gave no line is a fault of the hearing, not of the signal:
// its line says so.
constexpr double kStrongDb = 10;
constexpr double kLongEnoughSeconds = 3;

std::string squelchPhrase(const StretchReport& r) {
    switch (r.squelched) {
    case SquelchReason::TooFewChars:
        return "fewer than two characters";
    case SquelchReason::TooWeak:
        return "the carrier is too weak for its text to be told from guesses";
    case SquelchReason::UnclearChars:
        return "its characters beat silence only narrowly";
    case SquelchReason::KeyedLikeNoise:
        return "keyed like noise";
    case SquelchReason::LooseFewDashes:
        return "nearly without dashes, and keyed too loosely for a train of dots";
    case SquelchReason::None:
        break;
    }
    return "dropped when each line was heard again on its own";
}

} // namespace

std::string describeVerdict(const StretchReport& r) {
    char buf[160];
    switch (r.verdict) {
    case StretchVerdict::Lines:
        return {};
    case StretchVerdict::NoTone:
        return "no keyed tone found in the band yet";
    case StretchVerdict::TooShort:
        return "too short to hold a line";
    case StretchVerdict::NothingAboveNoise:
        return "nothing keyed stands out of the noise";
    case StretchVerdict::NoSpeed:
        return "its on and off times fit no speed from 8 to 40 WPM";
    case StretchVerdict::KeyedLikeNoise:
        std::snprintf(buf, sizeof buf,
                      "its on and off times stray from the Morse grid as noise's do (misfit "
                      "%.3f over %d runs; keying strays under %.3f)",
                      r.misfit, r.runs, r.misfitLimit);
        return buf;
    case StretchVerdict::NoCharacters:
        return "no character was found in it";
    case StretchVerdict::LinesSquelched: {
        std::string s =
            std::to_string(r.linesFound) +
            (r.linesFound == 1 ? " line found and dropped: " : " lines found and dropped: ");
        s += squelchPhrase(r);
        if (!r.droppedText.empty())
            s += " (\"" + r.droppedText + "\")";
        return s;
    }
    }
    return {};
}

bool strongButSilent(const StretchReport& r) {
    return r.verdict != StretchVerdict::Lines && r.snrDb >= kStrongDb &&
           r.endSeconds - r.startSeconds >= kLongEnoughSeconds;
}

std::string describeStretch(const StretchReport& r) {
    char head[160];
    int n = std::snprintf(head, sizeof head, "%.1f-%.1f s: tone %.0f Hz", r.startSeconds,
                          r.endSeconds, r.toneHz);
    std::string s(head, static_cast<std::size_t>(n));
    // Neither was decoded: no speed or strength was measured.
    if (r.verdict == StretchVerdict::NoTone || r.verdict == StretchVerdict::TooShort)
        return s + ": no line: " + describeVerdict(r);
    if (r.wpm > 0)
        n = std::snprintf(head, sizeof head, ", %.0f WPM, SNR %+.0f dB", r.wpm, r.snrDb);
    else
        n = std::snprintf(head, sizeof head, ", no speed, SNR %+.0f dB", r.snrDb);
    s.append(head, static_cast<std::size_t>(n));
    if (r.verdict == StretchVerdict::Lines)
        return s + ": " + std::to_string(r.linesOut) + (r.linesOut == 1 ? " line" : " lines");
    s += ": no line: " + describeVerdict(r);
    if (strongButSilent(r))
        s += "; a strong tone gave no line";
    return s;
}

} // namespace kestavo::audio
