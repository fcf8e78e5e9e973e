// The unit and dash weight from hard decisions on the keying.
#include "audio/keying/timing_estimate.h"

#include "audio/dsp/baseband_sums.h"
#include "audio/keying/decoder_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace kestavo::audio {

namespace {

// The key-down level is read in blocks of at least this long (s)...
constexpr double kLevelBlockSeconds = 0.05;
// ...as this quantile of each block's energies (the key-down part of a block with keying)...
constexpr double kBlockTopQuantile = 0.9;
// ...and then as this quantile of the block levels within this long (s) either side, so that
// a block of key-up or of a dash alone does not set the threshold.
constexpr double kLevelReachSeconds = 0.5;
constexpr double kNearTopQuantile = 0.6;
// The threshold lies this share of the way from the noise (1) up to that level, and never
// below this energy over the noise (a threshold in the noise chatters).
constexpr double kThresholdShare = 0.4;
constexpr double kLeastThreshold = 3.0;
// Below this key-down level (energy over the noise) there is no keying worth timing.
constexpr double kLeastTop = 8.0;
// Hysteresis against chatter: on above threshold × kOnFactor, off below × kOffFactor.
constexpr double kOnFactor = 1.25;
constexpr double kOffFactor = 0.75;
// The unit grid: from 5 % under the fastest to 5 % over the slowest unit, 2 % a step.
constexpr double kGridMargin = 0.05;
constexpr double kGridStep = 1.02;
// A unit within 10 % of a hinted speed has its misfit lowered by 10 %.
constexpr double kHintReach = 0.1;
constexpr double kHintFavour = 0.9;
// Largest misfit of one run, as a share of the element it is taken for.
constexpr double kWorstMisfit = 0.5;
// Key-up runs longer than this many units are character or word spaces: left out of the fit.
constexpr double kLongestFittedGap = 5;
// Windows of the hard decisions (s): short enough for the fastest speed, longer ones are
// steadier in heavy noise. A window longer than this share of the unit blurs the keying.
constexpr double kWindowSeconds[] = {0.012, 0.02, 0.032, 0.05};
constexpr double kLongestWindowShare = 0.8;
// Fewest key-down runs worth timing.
constexpr std::size_t kLeastRuns = 4;
// Runs taken for a dot, a dash and an inner gap (in units of the fitted unit), and how many
// of each refine the unit and the weight.
constexpr double kDotLow = 0.5, kDotHigh = 1.9, kDashHigh = 5.0;
constexpr double kGapLow = 0.4, kGapHigh = 1.9;
constexpr std::size_t kLeastOfEach = 3;
// The sender's own grid is one whose bias lies within this share of a unit (a keyer's
// weighting of 40 to 60 % duty, a bug's dots of 0.75 unit and gaps of 1.25, and what the
// hard decisions smear), and whose dashes last from kLightestDash to this many units (a
// bug's hand-made dashes run to five or six of its dots).
constexpr double kMostSenderBias = 0.35;
constexpr double kLongestSenderDash = 6.0;

// The mean of the middle half of `runs` (sorted in place): a piece of an element cut by a
// spin null or a fade, or two elements run together across a crash, does not pull it as it
// pulls the mean.
double middleMean(std::vector<int>& runs) {
    std::sort(runs.begin(), runs.end());
    const std::size_t first = runs.size() / 4;
    const std::size_t last = std::max(first + 1, runs.size() - first);
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += runs[i];
    return sum / static_cast<double>(last - first);
}

// A run's misfit to the nearer of `lengths` (samples), as a share of that length.
double runCost(int r, const double (&lengths)[2]) {
    double best = kWorstMisfit;
    for (double k : lengths)
        best = std::min(best, std::abs(r - k) / k);
    return best;
}

// The summed misfit of `runs` to a grid: key-down runs to the nearer of `marks`, key-up runs
// shorter than kLongestFittedGap units of `unit` to the nearer of `gaps` (the spaces between
// characters and words are left out); `fitted`, when given, receives how many were fitted.
double gridCost(const KeyRuns& runs, double unit, const double (&marks)[2], const double (&gaps)[2],
                int* fitted) {
    double c = 0;
    int n = 0;
    for (int r : runs.on) {
        c += runCost(r, marks);
        ++n;
    }
    for (int r : runs.off)
        if (r < kLongestFittedGap * unit) {
            c += runCost(r, gaps);
            ++n;
        }
    if (fitted)
        *fitted = n;
    return c;
}

// The summed misfit of `runs` to the norm's grid of `unit`: elements and gaps of one and
// three units.
double fitCost(const KeyRuns& runs, double unit, int* fitted = nullptr) {
    const double grid[2] = {unit, 3 * unit};
    return gridCost(runs, unit, grid, grid, fitted);
}

// The summed misfit of `runs` to the sender's own grid: key-down runs lengthened and key-up
// runs shortened by `t.bias`, dashes as long as its dashes' middle mean; `fitted` receives
// how many runs were fitted. Infinite when the grid is no sender's.
double senderFitCost(const KeyRuns& runs, const Timing& t, int* fitted) {
    const double u = t.unit;
    const double bias = t.bias;
    if (std::abs(bias) > kMostSenderBias * u)
        return std::numeric_limits<double>::infinity();
    std::vector<int> dashes;
    for (int r : runs.on)
        if (r >= kDotHigh * u + bias && r < kLongestSenderDash * u + bias)
            dashes.push_back(r);
    const double dash = dashes.size() >= kLeastOfEach ? middleMean(dashes) : t.weight * u + bias;
    if (dash < kLightestDash * u + bias)
        return std::numeric_limits<double>::infinity();
    const double marks[2] = {u + bias, dash};
    const double gaps[2] = {u - bias, 3 * u - bias};
    return gridCost(runs, u, marks, gaps, fitted);
}

} // namespace

KeyRuns hardRuns(const std::vector<std::complex<double>>& prefix, int window, double rate) {
    const int m = static_cast<int>(prefix.size()) - 1;
    KeyRuns runs;
    if (m < 4 * window)
        return runs;
    std::vector<double> e(m - window);
    for (int s = 0; s + window < m; ++s)
        e[s] = std::norm(prefix[s + window] - prefix[s]) / window;
    // The threshold follows the local key-down level (fades, a level that changes with the
    // keying): part of the way between the noise and the strongest energies nearby.
    const int block = std::max(window, static_cast<int>(std::lround(kLevelBlockSeconds * rate)));
    const int blocks = static_cast<int>((e.size() + block - 1) / block);
    std::vector<double> blockTop(blocks, 0);
    std::vector<double> part;
    for (int b = 0; b < blocks; ++b) {
        part.assign(e.begin() + b * block,
                    e.begin() + std::min<std::size_t>(e.size(), (b + 1) * block));
        blockTop[b] = percentile(part, kBlockTopQuantile);
    }
    const int reach = std::max(2, static_cast<int>(std::lround(kLevelReachSeconds * rate)) / block);
    std::vector<double> threshold(blocks);
    std::vector<double> near;
    double anyTop = 0;
    for (int b = 0; b < blocks; ++b) {
        near.assign(blockTop.begin() + std::max(0, b - reach),
                    blockTop.begin() + std::min(blocks, b + reach + 1));
        const double top = percentile(near, kNearTopQuantile);
        anyTop = std::max(anyTop, top);
        threshold[b] = std::max(1 + kThresholdShare * (top - 1), kLeastThreshold);
    }
    if (traceOn(1))
        std::fprintf(stderr, "runs: window %d top %.1f\n", window, anyTop);
    if (anyTop < kLeastTop)
        return runs;
    std::vector<std::uint8_t> on(e.size());
    bool state = false;
    for (std::size_t s = 0; s < e.size(); ++s) {
        const double t = threshold[s / block];
        if (state && e[s] < t * kOffFactor)
            state = false;
        else if (!state && e[s] > t * kOnFactor)
            state = true;
        on[s] = state;
    }
    int len = 0;
    bool cur = on[0];
    bool seenOn = false;
    for (std::size_t s = 0; s <= on.size(); ++s) {
        if (s < on.size() && on[s] == cur) {
            ++len;
            continue;
        }
        if (cur) {
            if (!seenOn)
                runs.firstOn = static_cast<int>(s) - len + window / 2;
            runs.on.push_back(len);
            seenOn = true;
        } else if (seenOn && s < on.size()) {
            runs.off.push_back(len);
        }
        if (s < on.size()) {
            cur = on[s];
            len = 1;
        }
    }
    return runs;
}

Timing estimateTiming(const KeyRuns& runs, double rate, double wpmHint, double* costOut) {
    const double shortest = 1.2 / kFastestWpm * rate;
    const double longest = 1.2 / kSlowestWpm * rate;
    double best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (double u = shortest * (1 - kGridMargin); u <= longest * (1 + kGridMargin);
         u *= kGridStep) {
        double c = fitCost(runs, u);
        if (wpmHint > 0 && std::abs(1.2 * rate / u / wpmHint - 1) < kHintReach)
            c *= kHintFavour;
        if (c < bestCost) {
            bestCost = c;
            best = u;
        }
    }
    if (best <= 0)
        return {};
    *costOut = bestCost / static_cast<double>(runs.on.size() + runs.off.size());
    // The hard decisions lengthen key-down runs and shorten key-up runs by the same amount:
    // a dot and the gap after it together give two units without that bias.
    std::vector<int> dots, gaps, dashes;
    for (int r : runs.on) {
        if (r > kDotLow * best && r < kDotHigh * best)
            dots.push_back(r);
        else if (r >= kDotHigh * best && r < kDashHigh * best)
            dashes.push_back(r);
    }
    for (int r : runs.off)
        if (r > kGapLow * best && r < kGapHigh * best)
            gaps.push_back(r);
    Timing t{best, 3.0};
    if (dots.size() >= kLeastOfEach && gaps.size() >= kLeastOfEach) {
        const double dot = middleMean(dots);
        const double gap = middleMean(gaps);
        t.unit = 0.5 * (dot + gap);
        t.bias = 0.5 * (dot - gap);
        if (dashes.size() >= kLeastOfEach)
            t.weight =
                std::clamp((middleMean(dashes) - t.bias) / t.unit, kLightestDash, kHeaviestDash);
    }
    // Refined from its dots and gaps, the unit of keying at the fastest speed strays by 4 %
    // at most in the conditions of reception tried (fast fading at 0 dB), within the grid's
    // margin. Runs that time faster than the grid reaches are not keying: crashes ringing in
    // a narrow filter give pulses of 24 to 27 ms at gaps of any length, which time as 44 to
    // 49 WPM.
    if (t.unit < shortest * (1 - kGridMargin))
        return {};
    return t;
}

KeyingFit keyingFit(const KeyRuns& runs, double unit) {
    int fitted = 0;
    const double c = unit > 0 ? fitCost(runs, unit, &fitted) : 0;
    if (fitted == 0)
        return {};
    return {c / fitted, fitted};
}

KeyingFit keyingFit(const KeyRuns& runs, const Timing& t) {
    KeyingFit fit = keyingFit(runs, t.unit);
    if (fit.runs == 0)
        return fit;
    int fitted = 0;
    const double own = senderFitCost(runs, t, &fitted);
    if (fitted > 0 && own / fitted < fit.misfit)
        fit = {own / fitted, fitted};
    return fit;
}

Timing coarseTiming(const std::vector<std::complex<double>>& prefix, double rate, double wpmHint,
                    KeyingFit* fitOut, KeyRuns* runsOut) {
    Timing coarse;
    KeyRuns coarseRuns;
    double coarseCost = std::numeric_limits<double>::infinity();
    std::size_t keyDownRuns = 0;
    for (double seconds : kWindowSeconds) {
        const int window = std::max(2, static_cast<int>(seconds * rate));
        KeyRuns runs = hardRuns(prefix, window, rate);
        keyDownRuns = std::max(keyDownRuns, runs.on.size());
        if (runs.on.size() < kLeastRuns)
            continue;
        double cost = 0;
        const Timing t = estimateTiming(runs, rate, wpmHint, &cost);
        if (t.unit <= 0 || window > kLongestWindowShare * t.unit)
            continue;
        if (traceOn(1))
            std::fprintf(stderr, "  window %d unit %.2f weight %.2f cost %.3f runs %zu\n", window,
                         t.unit, t.weight, cost, runs.on.size());
        if (cost < coarseCost) {
            coarseCost = cost;
            coarse = t;
            coarseRuns = std::move(runs);
        }
    }
    if (runsOut)
        *runsOut = coarseRuns;
    if (fitOut) {
        *fitOut = coarse.unit > 0 ? keyingFit(coarseRuns, coarse) : KeyingFit{};
        fitOut->keyDownRuns = static_cast<int>(keyDownRuns);
        if (traceOn(1))
            std::fprintf(stderr, "  misfit %.3f runs %d\n", fitOut->misfit, fitOut->runs);
    }
    return coarse;
}

double estimateUnit(std::span<const std::complex<float>> y, double rate, double wpmHint) {
    return coarseTiming(prefixSums(y), rate, wpmHint).unit;
}

} // namespace kestavo::audio
