// Fitting the unit and dash weight to the places of the elements heard.
#include "audio/keying/element_timing.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// An element is looked for this far (units) either side of where the model put it: a
// search whose unit is 5 % off places the last element of a long character (19 units) at
// most about half a unit off once the character's start is set to fit it best, and half a
// unit keeps a dot's span clear of the next element a gap away.
constexpr double kSearchUnits = 0.5;
// Fewest characters of two or more elements that tell the timing: fewer leave the unit
// and weight to a handful of elements' noise.
constexpr int kLeastCharacters = 6;
// An element whose place misses the first fit by more than this many robust spreads (a
// character heard wrong, an element lost in a crash) is left out of the second.
constexpr double kOutlierSpreads = 3;
// The median absolute deviation of a normal distribution, in its standard deviations.
constexpr double kMadPerSpread = 0.6745;
// The robust spread is taken as no less than this (samples): the parabola places an element
// to a fraction of a sample, and a noiseless stretch whose places mostly fit exactly must
// not lose the rest as outliers.
constexpr double kLeastSpreadSamples = 0.5;
// The fit is taken only within this share of the model's unit and this many units of its
// dash weight: the search placed the characters with the model's timing, and a fit further
// off it rests on characters that timing could not have heard.
constexpr double kMostUnitChange = 0.08;
constexpr double kMostWeightChange = 0.5;

// One element's measured middle and where a timing puts it: `dots` and `dashes` units of
// each before it (gaps counted with the dots) and half its own.
struct Place {
    int character;
    double middle;
    double dots;
    double dashes;
};

// The middle of the `len` samples near `at` (within `reach` either side) whose coherent sum
// is largest, placed between samples by the parabola through the peak and its neighbours.
double foundMiddle(const std::vector<std::complex<double>>& prefix, int at, int len, int reach) {
    const int m = static_cast<int>(prefix.size()) - 1;
    const int lo = std::max(0, at - reach);
    const int hi = std::min(m - len, at + reach);
    if (hi < lo)
        return at + 0.5 * len;
    const auto energy = [&](int s) { return std::norm(prefix[s + len] - prefix[s]); };
    int best = lo;
    double top = energy(lo);
    for (int s = lo + 1; s <= hi; ++s)
        if (const double e = energy(s); e > top) {
            top = e;
            best = s;
        }
    double shift = 0;
    if (best > lo && best < hi) {
        const double a = energy(best - 1), c = energy(best + 1);
        const double bend = a - 2 * top + c;
        if (bend < 0)
            shift = std::clamp(0.5 * (a - c) / bend, -0.5, 0.5);
    }
    return best + shift + 0.5 * len;
}

// The least-squares unit and dash length (samples) of `places`, each character's own start
// taken out; `use` says which places count. False when they do not tell both apart.
bool fitPlaces(const std::vector<Place>& places, const std::vector<bool>& use, double& unit,
               double& dash) {
    double aa = 0, ab = 0, bb = 0, ay = 0, by = 0;
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        double ma = 0, mb = 0, my = 0;
        int n = 0;
        for (; j < places.size() && places[j].character == places[i].character; ++j)
            if (use[j]) {
                ma += places[j].dots;
                mb += places[j].dashes;
                my += places[j].middle;
                ++n;
            }
        if (n >= 2) {
            ma /= n;
            mb /= n;
            my /= n;
            for (std::size_t k = i; k < j; ++k) {
                if (!use[k])
                    continue;
                const double a = places[k].dots - ma, b = places[k].dashes - mb;
                const double y = places[k].middle - my;
                aa += a * a;
                ab += a * b;
                bb += b * b;
                ay += a * y;
                by += b * y;
            }
        }
        i = j;
    }
    const double det = aa * bb - ab * ab;
    // Dots and dashes in too few arrangements to tell a unit from a dash: all characters
    // of dots only, say.
    if (det <= 1e-6 * aa * bb || aa <= 0 || bb <= 0)
        return false;
    unit = (bb * ay - ab * by) / det;
    dash = (aa * by - ab * ay) / det;
    return unit > 0 && dash > 0;
}

} // namespace

Timing timingFromElements(const std::vector<std::complex<double>>& prefix,
                          const CharacterModel& model, const std::vector<CharEvent>& chars) {
    const Timing& t = model.timing;
    const double frame = t.unit / kFramesPerUnit;
    const int reach = std::max(1, static_cast<int>(std::lround(kSearchUnits * t.unit)));
    std::vector<Place> places;
    int characters = 0;
    for (std::size_t c = 0; c < chars.size(); ++c) {
        const std::vector<Element>& elements = model.templates[chars[c].symbol].elements;
        if (elements.size() < 2)
            continue;
        ++characters;
        const int s0 = static_cast<int>(std::lround(chars[c].frame * frame));
        double dots = 0, dashes = 0;
        for (const Element& el : elements) {
            const bool dot = !el.dash;
            places.push_back({static_cast<int>(c),
                              foundMiddle(prefix, s0 + el.offset, el.length, reach),
                              dots + (dot ? 0.5 : 0), dashes + (dot ? 0 : 0.5)});
            (dot ? dots : dashes) += 1;
            dots += 1; // the gap after it
        }
    }
    if (characters < kLeastCharacters)
        return t;
    std::vector<bool> use(places.size(), true);
    double unit = 0, dash = 0;
    if (!fitPlaces(places, use, unit, dash))
        return t;
    // Once more without the places that miss the first fit by far. The residuals are
    // taken about each character's own best start, as the fit took them.
    std::vector<double> miss(places.size());
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        double mean = 0;
        for (; j < places.size() && places[j].character == places[i].character; ++j)
            mean += places[j].middle - unit * places[j].dots - dash * places[j].dashes;
        mean /= static_cast<double>(j - i);
        for (std::size_t k = i; k < j; ++k)
            miss[k] =
                std::abs(places[k].middle - unit * places[k].dots - dash * places[k].dashes - mean);
        i = j;
    }
    std::vector<double> sorted = miss;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double spread = std::max(sorted[sorted.size() / 2] / kMadPerSpread, kLeastSpreadSamples);
    for (std::size_t i = 0; i < places.size(); ++i)
        use[i] = miss[i] <= kOutlierSpreads * spread;
    if (!fitPlaces(places, use, unit, dash))
        return t;
    const double weight = dash / unit;
    if (std::abs(unit / t.unit - 1) > kMostUnitChange ||
        std::abs(weight - t.weight) > kMostWeightChange)
        return t;
    Timing out = t;
    out.unit = unit;
    out.weight = std::clamp(weight, kLightestDash, kHeaviestDash);
    return out;
}

} // namespace kestavo::audio
