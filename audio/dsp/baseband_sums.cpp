// Running sums and order statistics of the baseband.
#include "audio/dsp/baseband_sums.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

std::vector<std::complex<double>> prefixSums(std::span<const std::complex<float>> y) {
    std::vector<std::complex<double>> prefix(y.size() + 1);
    for (std::size_t i = 0; i < y.size(); ++i) {
        std::complex<double> v(y[i].real(), y[i].imag());
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            v = 0;
        prefix[i + 1] = prefix[i] + v;
    }
    return prefix;
}

std::vector<double> powerSums(std::span<const std::complex<float>> y) {
    std::vector<double> sums(y.size() + 1);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double p = std::norm(std::complex<double>(y[i].real(), y[i].imag()));
        sums[i + 1] = sums[i] + (std::isfinite(p) ? p : 0);
    }
    return sums;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    const auto k = static_cast<std::size_t>(std::clamp(p, 0.0, 1.0) * (v.size() - 1));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

double quantileInPlace(std::vector<float>& v, double q) {
    const auto k = std::min(
        static_cast<std::size_t>(std::max(q, 0.0) * static_cast<double>(v.size())), v.size() - 1);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

} // namespace kestavo::audio
