// Test baseband for the decoding stages: text keyed as Morse on a carrier at 0 Hz with
// complex noise of unit variance per sample, as the mixer hands it to the decoder.
#pragma once

#include "audio/keying/morse_table.h"

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestavo::audio::testing {

using Baseband = std::vector<std::complex<float>>;

/// The baseband rate the listener decodes at.
inline constexpr double kBasebandRate = 500;

/// Key-down (true) and key-up for each sample of `text` at `unit` samples per unit and a
/// dash of `weight` units, with `padSeconds` of key-up before and after.
inline std::vector<bool> keying(const std::string& text, double unit, double weight = 3,
                                double padSeconds = 1.0) {
    std::vector<bool> on;
    const auto add = [&on](double samples, bool key) {
        on.insert(on.end(), static_cast<std::size_t>(std::lround(samples)), key);
    };
    add(padSeconds * kBasebandRate, false);
    bool first = true;
    for (char c : text) {
        if (c == ' ') {
            add(4 * unit, false);
            continue;
        }
        if (!first)
            add(3 * unit, false);
        first = false;
        const std::string_view code = kMorseCodes[morseIndex(c)].elements;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (i > 0)
                add(unit, false);
            add((code[i] == '.' ? 1 : weight) * unit, true);
        }
    }
    add(padSeconds * kBasebandRate, false);
    return on;
}

/// Twenty seconds of a tone keyed on and off at random, with a second of silence before and
/// after: `onRun()` and `offRun()` give the length of each run in samples, in turn.
template <class OnRun, class OffRun> std::vector<bool> keyedAtRandom(OnRun onRun, OffRun offRun) {
    const auto second = static_cast<std::size_t>(kBasebandRate);
    std::vector<bool> on(second, false);
    while (on.size() < 20 * second) {
        on.insert(on.end(), onRun(), true);
        on.insert(on.end(), offRun(), false);
    }
    on.insert(on.end(), second, false);
    return on;
}

/// Complex noise of unit variance per sample, plus a carrier of `amplitude` where `on`.
inline Baseband withNoise(const std::vector<bool>& on, double amplitude, unsigned seed,
                          double phase = 0.7) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0, std::sqrt(0.5f));
    const std::complex<float> carrier =
        std::polar(static_cast<float>(amplitude), static_cast<float>(phase));
    Baseband y(on.size());
    for (std::size_t i = 0; i < on.size(); ++i)
        y[i] = (on[i] ? carrier : 0.0f) + std::complex<float>(gauss(rng), gauss(rng));
    return y;
}

/// `text` keyed at `unit` samples per unit with carrier amplitude `amplitude` per sample,
/// in unit noise; a second of key-up before and after.
inline Baseband keyText(const std::string& text, double unit, double amplitude, unsigned seed,
                        double phase = 0.7) {
    return withNoise(keying(text, unit), amplitude, seed, phase);
}

/// `text` without its blanks.
inline std::string compact(std::string s) {
    std::erase(s, ' ');
    return s;
}

} // namespace kestavo::audio::testing
