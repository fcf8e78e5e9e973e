// Scoring what a decoder heard.
#include "bench/hearing/hearing_score.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kestavo::bench {

using namespace kestavo::audio::synth;

std::string percent(const CharacterErrors& e) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%7.2f", 100 * e.rate());
    return buf;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void squeezeInto(std::string_view s, std::string& out) {
    for (char c : s)
        if (!isBlank(c))
            out += upper(c);
}

bool isFrame(const std::string& line) {
    return line.size() >= 3 && line.compare(0, 2, "AS") == 0 && line[2] >= '2' && line[2] <= '5';
}

} // namespace

FrameTally framesHeard(const std::vector<std::string>& sent, std::string_view heard) {
    std::string a, b;
    std::vector<std::size_t> starts; // where each sent line begins in `a`
    for (const std::string& l : sent) {
        starts.push_back(a.size());
        squeezeInto(l, a);
    }
    starts.push_back(a.size());
    squeezeInto(heard, b);

    // Edit distances of every pair of prefixes, then one least-edit alignment traced back
    // from the end, taking a match wherever one lies on it.
    const std::size_t n = a.size(), m = b.size(), w = m + 1;
    std::vector<std::uint32_t> d((n + 1) * w);
    for (std::size_t j = 0; j <= m; ++j)
        d[j] = std::uint32_t(j);
    for (std::size_t i = 1; i <= n; ++i) {
        d[i * w] = std::uint32_t(i);
        for (std::size_t j = 1; j <= m; ++j)
            d[i * w + j] = std::min({d[(i - 1) * w + j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u),
                                     d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1});
    }
    std::vector<bool> matched(n, false);
    std::vector<bool> insertedBefore(n + 1, false); // heard characters between a[i-1] and a[i]
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        const std::uint32_t here = d[i * w + j];
        if (i > 0 && j > 0 && a[i - 1] == b[j - 1] && here == d[(i - 1) * w + j - 1]) {
            matched[--i] = true;
            --j;
        } else if (i > 0 && j > 0 && here == d[(i - 1) * w + j - 1] + 1) {
            --i;
            --j;
        } else if (i > 0 && here == d[(i - 1) * w + j] + 1) {
            --i;
        } else {
            insertedBefore[i] = true;
            --j;
        }
    }

    FrameTally t;
    for (std::size_t k = 0; k < sent.size(); ++k) {
        if (!isFrame(sent[k]))
            continue;
        ++t.sent;
        bool exact = true;
        for (std::size_t i = starts[k]; i < starts[k + 1] && exact; ++i)
            exact = matched[i] && (i == starts[k] || !insertedBefore[i]);
        t.exact += exact ? 1 : 0;
    }
    return t;
}

} // namespace kestavo::bench
