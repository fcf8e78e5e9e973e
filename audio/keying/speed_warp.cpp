// Measuring a sender's moving speed along a stretch, and warping the stretch to one unit.
#include "audio/keying/speed_warp.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// An element and the gap after it inside a character give the unit there: a dot and its gap
// last two units, a dash and its gap one more than the dash weight (the hard decisions
// lengthen one by what they take from the other). The weight is the one that makes the
// dashes' pairs give the dots' unit over the stretch, so that where dashes crowd the unit
// does not seem to differ from where dots do. Runs taken for a dot, a dash and an inner gap,
// in units of the stretch's unit (a hand's fifth off included).
constexpr double kDotLow = 0.4;
constexpr double kDotHigh = 1.9;
constexpr double kDashHigh = 5.5;
constexpr double kGapLow = 0.4;
constexpr double kGapHigh = 1.9;
// The local unit is the median of the pairs within this many units either side of a point
// on a grid of this many units (20 units: a few characters, about 2 s at 12 WPM), from at
// least this many pairs; points with fewer take their nearest neighbour's.
constexpr double kReachUnits = 20;
constexpr double kGridUnits = 4;
constexpr std::size_t kLeastPairs = 6;
// A speed that stays within this ratio from its slowest to its fastest holds: a keyer's,
// whose local units scatter by a few percent over a stretch in noise.
constexpr double kSteadySpread = 1.12;
// A spread wider than this is no sender's (a fifth either way is 1.5): what the hard
// decisions made of noise, or of two stations in turn. Nor is the stretch warped then,
// which would also stretch it without bound.
constexpr double kMostSpread = 2.0;

struct Pair {
    double at;   // sample
    double unit; // samples
};

double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

std::vector<Pair> unitPairs(const KeyRuns& runs, const Timing& t) {
    // Each pair's length (samples), where it lies, and whether it starts with a dash.
    struct Run {
        double at;
        double length;
        bool dash;
    };
    std::vector<Run> found;
    std::vector<double> dots;
    std::vector<double> dashes;
    double at = runs.firstOn;
    for (std::size_t i = 0; i < runs.on.size() && i < runs.off.size(); ++i) {
        const double on = runs.on[i];
        const double off = runs.off[i];
        if (on > kDotLow * t.unit && on < kDashHigh * t.unit && off > kGapLow * t.unit &&
            off < kGapHigh * t.unit) {
            const bool dash = on >= kDotHigh * t.unit;
            found.push_back({at + on / 2, on + off, dash});
            (dash ? dashes : dots).push_back(on + off);
        }
        at += on + off;
    }
    if (dots.empty())
        return {};
    // Dash and gap over dot and gap: (weight + 1) / 2.
    const double dotPair = median(dots);
    const double dashUnits = dashes.empty() ? t.weight + 1 : 2 * median(dashes) / dotPair;
    std::vector<Pair> pairs;
    for (const Run& r : found)
        pairs.push_back({r.at, r.length / (r.dash ? dashUnits : 2)});
    return pairs;
}

} // namespace

long SpeedWarp::sourceOf(long i) const {
    if (source.empty())
        return i;
    return source[static_cast<std::size_t>(std::clamp<long>(i, 0, long(source.size()) - 1))];
}

SpeedWarp speedWarp(const KeyRuns& runs, const Timing& t, int samples) {
    if (t.unit <= 0 || samples <= 0)
        return {};
    const std::vector<Pair> pairs = unitPairs(runs, t);
    if (pairs.size() < 2 * kLeastPairs)
        return {};
    // The local unit on the grid.
    const double step = kGridUnits * t.unit;
    const double reach = kReachUnits * t.unit;
    const int points = static_cast<int>(samples / step) + 2;
    std::vector<double> unit(static_cast<std::size_t>(points), 0);
    std::vector<double> near;
    for (int g = 0; g < points; ++g) {
        near.clear();
        for (const Pair& p : pairs)
            if (std::abs(p.at - g * step) <= reach)
                near.push_back(p.unit);
        if (near.size() >= kLeastPairs)
            unit[static_cast<std::size_t>(g)] = median(near);
    }
    // Points without enough pairs take their nearest neighbour's.
    for (int pass = 0; pass < 2; ++pass) {
        double last = 0;
        for (int g = 0; g < points; ++g) {
            const std::size_t k = static_cast<std::size_t>(pass == 0 ? g : points - 1 - g);
            if (unit[k] > 0)
                last = unit[k];
            else
                unit[k] = last;
        }
    }
    const auto [lo, hi] = std::minmax_element(unit.begin(), unit.end());
    if (*lo <= 0 || *hi / *lo < kSteadySpread || *hi / *lo > kMostSpread)
        return {};
    std::vector<double> sorted = unit;
    const double u0 = median(sorted);
    // Warped time runs faster where the sender is fast, so that every unit lasts u0.
    SpeedWarp warp;
    double tau = 0;
    double next = 0;
    for (int s = 0; s < samples; ++s) {
        const double x = s / step;
        const int g = std::min(static_cast<int>(x), points - 2);
        const double f = x - g;
        const double u =
            (1 - f) * unit[static_cast<std::size_t>(g)] + f * unit[static_cast<std::size_t>(g + 1)];
        tau += u0 / u;
        for (; next < tau; next += 1)
            warp.source.push_back(s);
    }
    return warp;
}

std::vector<std::complex<float>> applyWarp(const std::vector<std::complex<float>>& y,
                                           const SpeedWarp& warp) {
    std::vector<std::complex<float>> out;
    out.reserve(warp.source.size());
    for (int s : warp.source)
        out.push_back(y[static_cast<std::size_t>(s)]);
    return out;
}

} // namespace kestavo::audio
