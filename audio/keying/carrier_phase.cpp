// The carrier's phase from the elements heard.
#include "audio/keying/carrier_phase.h"

#include "audio/keying/element_spans.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// The phase as followed wanders by about this variance (rad^2) within the reach of a weak
// line's reference (30 WPM at -8 dB: elements a tenth of a second apart differ by that
// much more than their noise gives): the phase told is never surer than this, however
// many samples tell it. Told too surely, a piece whose carrier had wandered lost its
// evidence.
constexpr double kPhaseWander = 0.02;

} // namespace

PhaseReference::PhaseReference(const std::vector<std::complex<double>>& prefix,
                               const CharacterModel& model, const std::vector<CharEvent>& chars,
                               int reach)
    : reach_(std::max(1, reach)) {
    const int m = static_cast<int>(prefix.size()) - 1;
    if (m <= 0 || chars.empty())
        return;
    std::vector<bool> on(static_cast<std::size_t>(m), false);
    forEachElement(model, chars, m,
                   [&on](int a, int b) { std::fill(on.begin() + a, on.begin() + b, true); });
    marked_.assign(static_cast<std::size_t>(m) + 1, 0);
    count_.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int i = 0; i < m; ++i) {
        marked_[i + 1] = marked_[i] + (on[i] ? prefix[i + 1] - prefix[i] : 0.0);
        count_[i + 1] = count_[i] + (on[i] ? 1 : 0);
    }
}

std::complex<double> PhaseReference::prior(int s, int len) const {
    if (empty())
        return 0;
    const int m = static_cast<int>(marked_.size()) - 1;
    const int lo = std::clamp(s - reach_, 0, m);
    const int hi = std::clamp(s + len + reach_, 0, m);
    const int a0 = std::clamp(s, 0, m);
    const int b0 = std::clamp(s + len, 0, m);
    // The heard samples near the piece, its own left out: their sum holds the carrier (its
    // amplitude a, its phase) once for each of the n samples and noise of unit variance for
    // each, so the phase given the sum is von Mises with the natural parameter 2a times the
    // sum. The amplitude is the sum's own coherent one, |sum|^2 - n = (a n)^2 on average:
    // elements heard in noise, or a carrier whose phase wandered among them, add up to
    // little and tell little, however strong their power.
    const int n = count_[hi] - count_[lo] - (count_[b0] - count_[a0]);
    if (n <= 0)
        return 0;
    const std::complex<double> sum = marked_[hi] - marked_[lo] - (marked_[b0] - marked_[a0]);
    const double a = std::sqrt(std::max(std::norm(sum) - n, 0.0)) / n;
    // A von Mises of concentration k has a variance of about 1 / k; the wander's is added.
    const std::complex<double> told = 2 * a * sum;
    return told / (1 + std::abs(told) * kPhaseWander);
}

} // namespace kestavo::audio
