// A value axis labelled with round numbers: steps of 1, 2, 2.5 or 5 times a power of ten,
// the axis's ends on whole steps. No widgets.
#pragma once

namespace kestavo {

/// An axis from `low` to `high` with a tick every `step`, each tick's value shown with
/// `decimals` digits after the point (enough for the step, no more).
struct NiceScale {
    double low = 0;
    double high = 1;
    double step = 1;
    int decimals = 0;

    /// Ticks from low to high inclusive.
    int ticks() const;
};

/// The smallest step of 1, 2, 2.5 or 5 × 10^n that is at least `rough` (> 0).
double niceStep(double rough);

/// The scale with the smallest round step that covers [low, high] in at most `maxTicks`
/// ticks (at least 2), its ends widened to whole steps. An empty or reversed range is taken
/// about its value; a non-finite one gives 0 to 1.
NiceScale niceScale(double low, double high, int maxTicks);

/// The ticks of a range fixed by the operator: its own ends, ticks on the round step's
/// multiples inside them (the same step as niceScale chooses).
NiceScale niceTicksWithin(double low, double high, int maxTicks);

} // namespace kestavo
