// Measuring a sender's moving speed along a stretch, and warping the stretch to one unit.
#include "audio/keying/speed_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestavo::audio {

namespace {

// An element and the gap after it inside a character give the unit there: a dot and its gap
// last two units, a dash and its gap one more than the dash weight (the hard decisions
// lengthen one by what they take from the other, so the pair keeps its length). The weight
// is the one that makes the dashes' pairs give the dots' unit over the stretch, so that
// where dashes crowd the unit does not seem to differ from where dots do. Runs taken for a
// dot, a dash and an inner gap, in units of the local unit (a hand's fifth off included).
constexpr double kDotLow = 0.4;
constexpr double kDotHigh = 1.9;
constexpr double kDashHigh = 5.5;
constexpr double kGapLow = 0.4;
constexpr double kGapHigh = 1.9;
// The local unit on a grid of this many units is fitted to the pairs near each grid point,
// each pair weighted by a Gaussian of this spread (units: a character or two) around the
// point, out to two spreads; a point whose pairs weigh less than this many full pairs takes
// its nearest neighbour's, and so does a point outside the keying. A fit to all the pairs
// near a point scatters far less than the median of the few that a character or two hold.
//
// The fit is a line through the pairs' units along the stretch, not their mean: near either
// end of the keying all the pairs lie on one side of a point, and where the speed moves
// their mean is the unit some characters inside, off by the slope times that distance (a
// tenth at a line's first word where a hand's swing of a fifth over 6 s is at its steepest).
// Where the pairs lie evenly either side, the line's value is their mean. Chosen on the
// zoo's hand keying over twelve tuning seeds (31-39, 41-43) at +3, +10 and +20 dB (% CER):
// a spread of 10 units gave 7.2, 6.4 and 5.7, 11 gave 6.2, 4.3 and 5.2, 12 gave 4.8, 3.8
// and 3.8, 13 gave 4.7, 4.1 and 4.5 (and trailed a swing over 5 s), where the mean over 10
// units gave 8.0, 6.9 and 7.2; at 8 units too few pairs are near a point for a slope.
constexpr double kGridUnits = 2;
constexpr double kSpreadUnits = 12;
constexpr double kLeastWeight = 3;
// The line's value is taken only within this ratio of the pairs' mean either way; beyond
// it, the pairs near the point are too few or too bunched for a slope, and the mean stands.
constexpr double kMostSlopeShift = 1.4;
// The pairs are classed again on the local unit found, this many times: a pair classed on
// the stretch's one unit where the sender is a fifth off may be taken for the wrong element.
// From the second pass on, a pair further than this share from the local unit is left out
// (a char gap taken for an inner one, two dots run together).
constexpr int kPasses = 3;
constexpr double kFarShare = 0.35;
// A speed that stays within this ratio from its slowest to its fastest holds: a keyer's,
// whose local units scatter by a few percent over a stretch in noise.
constexpr double kSteadySpread = 1.12;
// A spread wider than this is no sender's (a fifth either way is 1.5): what the hard
// decisions made of noise, or of two stations in turn. Nor is the stretch warped then,
// which would also stretch it without bound.
constexpr double kMostSpread = 2.0;

struct Pair {
    double at;     // sample
    double length; // samples
    double units;  // the units the pair stands for
};

double median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The element-and-gap pairs of `runs`, classed on the local unit `unitAt(sample)`, and the
// dash weight that gives their dashes the dots' unit.
template <typename UnitAt>
std::vector<Pair> unitPairs(const KeyRuns& runs, const Timing& t, UnitAt unitAt) {
    struct Run {
        double at;
        double length;
        double local;
        bool dash;
    };
    std::vector<Run> found;
    std::vector<double> dots;
    std::vector<double> dashes;
    double at = runs.firstOn;
    for (std::size_t i = 0; i < runs.on.size() && i < runs.off.size(); ++i) {
        const double on = runs.on[i];
        const double off = runs.off[i];
        const double u = unitAt(at + on / 2);
        if (on > kDotLow * u && on < kDashHigh * u && off > kGapLow * u && off < kGapHigh * u) {
            const bool dash = on >= kDotHigh * u;
            found.push_back({at + on / 2, on + off, u, dash});
            (dash ? dashes : dots).push_back((on + off) / u);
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
        pairs.push_back({r.at, r.length, r.dash ? dashUnits : 2});
    return pairs;
}

// The local units on the grid, fitted with a slope (`sloped`) and as the pairs' mean.
struct LocalUnits {
    std::vector<double> sloped;
    std::vector<double> mean;
};

// Points without enough pairs take their nearest neighbour's unit.
void fillFromNeighbours(std::vector<double>& unit) {
    const int points = static_cast<int>(unit.size());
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
}

// The local unit on the grid (points `step` samples apart) from `pairs`, both ways; 0 where
// too few pairs lie near, or the pairs far from `previous` (when given) where it was found.
LocalUnits localUnits(const std::vector<Pair>& pairs, double step, double spread, int points,
                      const std::vector<double>& previous) {
    LocalUnits found{std::vector<double>(static_cast<std::size_t>(points), 0),
                     std::vector<double>(static_cast<std::size_t>(points), 0)};
    if (pairs.empty())
        return found;
    for (int g = 0; g < points; ++g) {
        // Outside the keying the line is not drawn on: such a point takes the unit of the
        // nearest point inside it.
        const double at = g * step;
        if (at < pairs.front().at || at > pairs.back().at)
            continue;
        // Weighted least squares of length = (a + b d) units over the pairs, d their distance
        // from the point in spreads, each pair weighted by its Gaussian over its units (so
        // that without the slope, a is the summed length over the summed units).
        double length = 0;
        double units = 0;
        double weight = 0;
        double dUnits = 0;
        double ddUnits = 0;
        double dLength = 0;
        for (const Pair& p : pairs) {
            const double d = (p.at - at) / spread;
            if (std::abs(d) > 2)
                continue;
            if (!previous.empty()) {
                const double u = previous[static_cast<std::size_t>(g)];
                if (std::abs(p.length / p.units / u - 1) > kFarShare)
                    continue;
            }
            const double w = std::exp(-0.5 * d * d);
            length += w * p.length;
            units += w * p.units;
            weight += w;
            dUnits += w * d * p.units;
            ddUnits += w * d * d * p.units;
            dLength += w * d * p.length;
        }
        if (weight < kLeastWeight)
            continue;
        const double mean = length / units;
        const double det = units * ddUnits - dUnits * dUnits;
        const double a = det > 0 ? (length * ddUnits - dUnits * dLength) / det : mean;
        found.mean[static_cast<std::size_t>(g)] = mean;
        found.sloped[static_cast<std::size_t>(g)] =
            a > mean / kMostSlopeShift && a < mean * kMostSlopeShift ? a : mean;
    }
    fillFromNeighbours(found.sloped);
    fillFromNeighbours(found.mean);
    return found;
}

// The unit at sample `s` between the grid's points.
double unitBetween(const std::vector<double>& unit, double step, double s) {
    const int points = static_cast<int>(unit.size());
    const double x = std::max(0.0, s / step);
    const int g = std::min(static_cast<int>(x), points - 2);
    const double f = std::min(1.0, x - g);
    return (1 - f) * unit[static_cast<std::size_t>(g)] + f * unit[static_cast<std::size_t>(g + 1)];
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
    const double step = kGridUnits * t.unit;
    const double spread = kSpreadUnits * t.unit;
    const int points = static_cast<int>(samples / step) + 2;
    std::vector<double> unit;
    std::vector<double> mean;
    for (int pass = 0; pass < kPasses; ++pass) {
        const std::vector<Pair> pairs =
            pass == 0 ? unitPairs(runs, t, [&](double) { return t.unit; })
                      : unitPairs(runs, t, [&](double s) { return unitBetween(unit, step, s); });
        LocalUnits found = localUnits(pairs, step, spread, points, unit);
        if (found.sloped.empty() || found.sloped.front() <= 0)
            return {};
        unit = std::move(found.sloped);
        mean = std::move(found.mean);
    }
    // Whether the speed held is told by the pairs' mean units: the line through them scatters
    // more near the keying's ends, and a keyer's steady speed would seem to move.
    const auto [lo, hi] = std::minmax_element(mean.begin(), mean.end());
    if (*lo <= 0 || *hi / *lo < kSteadySpread || *hi / *lo > kMostSpread)
        return {};
    std::vector<double> sorted = unit;
    const double u0 = median(sorted);
    // Warped time runs faster where the sender is fast, so that every unit lasts u0.
    SpeedWarp warp;
    double tau = 0;
    double next = 0;
    for (int s = 0; s < samples; ++s) {
        tau += u0 / unitBetween(unit, step, s);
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
