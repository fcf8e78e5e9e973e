// Round numbers for a value axis.
#include "app/models/nice_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestavo {

namespace {

// The mantissas of a round step, smallest first; 10 closes the decade.
constexpr std::array<double, 5> kMantissas{1.0, 2.0, 2.5, 5.0, 10.0};

// Share of a step by which a value may miss a multiple of it and still count as on it:
// absorbs the rounding of decimal fractions (0.1 × 3 is not 0.3 in binary).
constexpr double kOnStepTolerance = 1e-9;

// An empty range about a value is widened to this share of the value (or to ±1 about 0), so
// a flat line still gets an axis.
constexpr double kFlatRangeShare = 0.1;

int decimalsOf(double step) {
    // Digits after the point of the step itself: 2.5 × 10^n needs one more than 1, 2 or 5.
    const int exponent = static_cast<int>(std::floor(std::log10(step) + kOnStepTolerance));
    const double mantissa = step / std::pow(10.0, exponent);
    const int extra = std::abs(mantissa - 2.5) < kOnStepTolerance ? 1 : 0;
    return std::max(0, -exponent + extra);
}

// The next round step above `step`.
double stepAfter(double step) {
    return niceStep(step * (1 + 1e-6));
}

} // namespace

int NiceScale::ticks() const {
    return static_cast<int>(std::llround((high - low) / step)) + 1;
}

double niceStep(double rough) {
    if (!(rough > 0) || !std::isfinite(rough))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : kMantissas)
        if (m * power >= rough * (1 - kOnStepTolerance))
            return m * power;
    return 10.0 * power;
}

NiceScale niceScale(double low, double high, int maxTicks) {
    if (!std::isfinite(low) || !std::isfinite(high))
        return {};
    if (high < low)
        std::swap(low, high);
    if (high == low) {
        const double half = low == 0 ? 1.0 : std::abs(low) * kFlatRangeShare;
        low -= half;
        high += half;
    }
    maxTicks = std::max(maxTicks, 2);
    double step = niceStep((high - low) / (maxTicks - 1));
    for (;;) {
        NiceScale s;
        s.step = step;
        s.low = std::floor(low / step + kOnStepTolerance) * step;
        s.high = std::ceil(high / step - kOnStepTolerance) * step;
        s.decimals = decimalsOf(step);
        if (s.ticks() <= maxTicks)
            return s;
        step = stepAfter(step);
    }
}

NiceScale niceTicksWithin(double low, double high, int maxTicks) {
    NiceScale s = niceScale(low, high, maxTicks);
    if (std::isfinite(low) && std::isfinite(high) && low < high) {
        s.low = low;
        s.high = high;
    }
    return s;
}

} // namespace kestavo
