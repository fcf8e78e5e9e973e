// Measurements on a stretch of noise-normalised complex baseband that every decoding stage
// shares: running sums (the energy of any span in one subtraction) and order statistics.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace kestavo::audio {

/// Running sums of a baseband stretch: element i is the sum of the first i samples, so the
/// sum over [a, b) is prefix[b] - prefix[a]. Samples that are not finite count as 0.
std::vector<std::complex<double>> prefixSums(std::span<const std::complex<float>> y);

/// Running sums of the samples' power |y|^2, laid out as prefixSums; samples that are not
/// finite count as 0.
std::vector<double> powerSums(std::span<const std::complex<float>> y);

/// The p-quantile (0 to 1) of `v` by rank, without interpolation; 0 for an empty `v`.
double percentile(std::vector<double> v, double p);

/// The q-quantile (0 to 1) of `v` (not empty) by rank, the rank rounded up (the median of an
/// even count is the upper middle one), reordering `v` in place rather than copying it.
double quantileInPlace(std::vector<float>& v, double q);

/// The median of `v` (not empty), reordering it.
inline double medianOf(std::vector<float>& v) {
    return quantileInPlace(v, 0.5);
}

} // namespace kestavo::audio
