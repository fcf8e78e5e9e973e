// Generated beacon text for benchmarks: a deterministic mix of every line kind.
#pragma once

#include <QString>
#include <cstdint>

namespace kestavo::bench {

/// About `lines` lines of beacon text with CR LF line ends: frames of all four kinds with
/// blanks and lower case as operators type them, "AS1" text lines and noise.
inline QString beaconText(int lines, std::uint32_t seed = 1) {
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    static const char16_t* const kLines[] = {
        u"AS2 00 01 2A 0 0123 8F 0",
        u"as2 00 04 d2 1 0a1e 9b 1",
        u"AS3 1 0 1 1 8C 0",
        u"as3 10118b 1",
        u"AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0",
        u"as4 1b 30 64 4d 10 21 00 41 2a 12 94 0",
        u"AS5 91 C8 80 7A 99 0 1F2E",
        u"as5 90 c7 7f 7b 98 0 3c1a",
        u"as1 mirell-1 de qz9qz beacon temp nominal",
        u"noise qsb ee ee 5nn tu",
    };
    constexpr int kinds = sizeof kLines / sizeof kLines[0];
    QString text;
    text.reserve(static_cast<qsizetype>(lines) * 32);
    for (int i = 0; i < lines; ++i) {
        text += QStringView(kLines[next() % kinds]);
        text += u"\r\n";
    }
    return text;
}

} // namespace kestavo::bench
