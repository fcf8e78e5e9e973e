// Character templates and the evidence of their pieces.
#include "audio/keying/character_model.h"

#include "audio/keying/carrier_phase.h"
#include "audio/keying/morse_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace kestavo::audio {

namespace {

// Energy of one dot over the noise density beyond which a signal counts only as this
// strong: a strong signal is then decoded as surely as a moderate one, while the evidence
// of a piece still grows smoothly with how much of it is key-down.
constexpr double kLargestUnitSnr = 30;
// Fading evidence: a piece may be key-down at a half or a quarter of the amplitude measured
// around it (a fade shorter than the reach the amplitude is averaged over), with these
// prior weights; the rest goes to the amplitude as measured.
constexpr std::array<double, 2> kFadeScales{0.5, 0.25};
constexpr std::array<double, 2> kFadeWeights{0.1, 0.05};
constexpr double kSteadyWeight = 1 - kFadeWeights[0] - kFadeWeights[1];
// A piece's own noise (its power less its coherent part) is taken instead of the noise
// followed only above this many times that: over a dot of 20 samples the estimate scatters
// by about a third, and below twice the followed noise weighing each piece against it made
// weak lines weaker (lines a pause apart at -5 dB, 7 of 10 heard as sent became 3 at any
// level). A static crash, or noise a fast AGC pumps up in a word space, stands 10 to 20 dB
// over it.
constexpr double kLoudNoise = 2;
// Faded evidence: a third of a piece holds a carrier clearly when its coherent energy is at
// least this many times the noise density (noise alone reaches it about once in 150
// thirds, all three thirds of a piece about once in three million)...
constexpr double kClearThirdSnr = 5;
// ...and at least this share of the third's energy is coherent: noise of any level (noise
// that a fast AGC raises in the gaps, or a codec smears into them) is about 1/n coherent
// over n samples, a carrier of even a sample's SNR about half. A piece straddling an
// element's edge has a third in the gap, so only a piece keyed throughout is lifted.
constexpr double kCoherentShare = 0.5;
// A piece clearly keyed throughout counts as key-down with at least this much evidence:
// half of what a piece heard in full earns at the cap, so a template in line with the
// elements still beats one a little off them.
constexpr double kFadedPieceEvidence = 0.5 * kLargestUnitSnr;

// Whether every third of the `len` samples from `s` holds a carrier clearly.
bool keyedThroughout(const std::vector<std::complex<double>>& prefix, std::span<const double> power,
                     int s, int len) {
    if (len < 3)
        return false;
    for (int q = 0; q < 3; ++q) {
        const int a = s + q * len / 3;
        const int b = s + (q + 1) * len / 3;
        const double coherent = std::norm(prefix[b] - prefix[a]) / (b - a);
        if (coherent < kClearThirdSnr || coherent < kCoherentShare * (power[b] - power[a]))
            return false;
    }
    return true;
}

// `table` with each entry the evidence of an element that starts within `slack` samples
// either side of there, under a Gaussian prior on how far off it starts whose spread is half
// the slack: the log of the prior-weighted mean of the likelihood ratios. Without slack (a
// reach under a sample) the table as it is.
std::vector<float> withSlack(const std::vector<float>& table, double slack) {
    const int reach = static_cast<int>(slack);
    if (reach < 1)
        return table;
    const double spread = slack / 2;
    std::vector<double> weight(reach + 1);
    double total = 0;
    for (int d = 0; d <= reach; ++d) {
        weight[d] = std::exp(-0.5 * (d / spread) * (d / spread));
        total += d == 0 ? weight[d] : 2 * weight[d];
    }
    std::vector<float> logWeight(reach + 1);
    for (int d = 0; d <= reach; ++d)
        logWeight[d] = static_cast<float>(std::log(weight[d] / total));
    const int n = static_cast<int>(table.size());
    std::vector<float> out(table.size(), kNoScore);
    for (int s = 0; s < n; ++s) {
        const int lo = std::max(0, s - reach);
        const int hi = std::min(n - 1, s + reach);
        float top = kNoScore;
        for (int k = lo; k <= hi; ++k)
            top = std::max(top, table[k] + logWeight[std::abs(k - s)]);
        if (top == kNoScore)
            continue;
        double sum = 0;
        for (int k = lo; k <= hi; ++k)
            sum += std::exp(static_cast<double>(table[k] + logWeight[std::abs(k - s)] - top));
        out[s] = top + static_cast<float>(std::log(sum));
    }
    return out;
}

// A transmitter that chirps as it keys down, or drifts between elements, puts an element
// some hertz off the tone followed (one satellite's elements scatter by about 10 Hz, and
// chirp by some 30 Hz over their first 60 ms): over a piece of a unit the carrier then turns
// by a cycle or more and sums to little. A piece is also weighed at these offsets (cycles
// per unit either side), with this prior weight in all; between them they reach 1.5 cycles
// a unit off. Chosen on one satellite's recording and its measured scatter, not on the
// synthesised conditions.
constexpr std::array<double, 3> kOffsetCyclesPerUnit{0.5, 1.0, 1.5};
constexpr double kOffsetWeight = 0.05;

// The running sums of the baseband in `prefix` shifted by `cycles` per `unit` samples.
std::vector<std::complex<double>> shiftedSums(const std::vector<std::complex<double>>& prefix,
                                              double cycles, double unit) {
    std::vector<std::complex<double>> out(prefix.size());
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * cycles / unit);
    std::complex<double> turn = 1;
    for (std::size_t i = 0; i + 1 < prefix.size(); ++i) {
        out[i + 1] = out[i] + (prefix[i + 1] - prefix[i]) * turn;
        turn *= step;
        if ((i & 1023) == 1023)
            turn /= std::abs(turn);
    }
    return out;
}

} // namespace

CharacterModel buildCharacterModel(const std::vector<std::complex<double>>& prefix,
                                   const std::vector<float>& amp, Timing t, Evidence evidence,
                                   std::span<const double> power, double slackUnits,
                                   const PhaseReference* phase, bool offTone) {
    const bool knownPhase = phase && !phase->empty() && evidence != Evidence::FadeTolerant;
    const bool localNoise = power.size() == prefix.size();
    if (evidence == Evidence::Faded && !localNoise)
        evidence = Evidence::Steady;
    CharacterModel model;
    model.timing = t;
    const double u = t.unit;
    model.dotLength = std::max(1, static_cast<int>(std::lround(u)));
    model.dashPiece = std::max(1, static_cast<int>(std::lround(t.weight * u / 3)));
    for (const MorseCode& code : kMorseCodes) {
        CharTemplate tp;
        double at = 0;
        for (std::size_t i = 0; i < code.elements.size(); ++i) {
            if (i > 0)
                at += u;
            if (code.elements[i] == '.') {
                tp.pieces.push_back({static_cast<int>(std::lround(at)), Piece::Kind::Dot});
                tp.elements.push_back({static_cast<int>(std::lround(at)), model.dotLength});
                at += u;
            } else {
                tp.elements.push_back({static_cast<int>(std::lround(at)),
                                       static_cast<int>(std::lround(t.weight * u)), true});
                for (int p = 0; p < 3; ++p)
                    tp.pieces.push_back({static_cast<int>(std::lround(at + p * t.weight * u / 3)),
                                         Piece::Kind::DashThird});
                at += t.weight * u;
            }
        }
        tp.duration = at;
        model.templates.push_back(std::move(tp));
    }
    const int m = static_cast<int>(prefix.size()) - 1;
    std::vector<std::vector<std::complex<double>>> shifted;
    if (offTone)
        for (double c : kOffsetCyclesPerUnit)
            for (double sign : {-1.0, 1.0})
                shifted.push_back(shiftedSums(prefix, sign * c, u));
    // The factors that weigh the `len` samples from `s`, their coherent sum of magnitude `r`
    // and their carrier of amplitude `a`, against the noise in the piece itself (the first)
    // and cap their strength (the second).
    const auto scales = [&](int s, int len, double r, double a) {
        double noiseScale = 1;
        if (localNoise && len > 1) {
            // The noise in the piece itself: its power less its coherent part, the carrier's
            // (an unbiased estimate of the noise variance), where that stands kLoudNoise
            // times over the noise followed. The carrier's amplitude and the coherent sum are
            // weighed against it.
            const double p = (power[s + len] - power[s]) / len;
            const double c = r * r / (static_cast<double>(len) * len);
            const double own = (p - c) * len / (len - 1);
            if (own > kLoudNoise)
                noiseScale = 1 / std::sqrt(own);
        }
        // The cap is on the power per sample, so a longer piece fully key-down still weighs
        // more than a shorter one (else templates with short dashes would fit a strong signal
        // best).
        const double snr = noiseScale * noiseScale * a * a * model.dotLength;
        const double capScale = snr > kLargestUnitSnr ? std::sqrt(kLargestUnitSnr / snr) : 1.0;
        return std::pair{noiseScale, capScale};
    };
    const auto table = [&](int len, std::vector<float>& out) {
        out.assign(std::max(0, m - len + 1), kNoScore);
        for (int s = 0; s + len <= m; ++s) {
            const double a0 = amp[std::min(m - 1, s + len / 2)];
            const std::complex<double> sum0 = prefix[s + len] - prefix[s];
            const auto [noiseScale, capScale] = scales(s, len, std::abs(sum0), a0);
            const double a = a0 * noiseScale * capScale;
            const std::complex<double> sum = sum0 * noiseScale * capScale;
            const double r = std::abs(sum);
            // What the elements nearby tell of the phase, under the stretch's noise; heard as
            // a carrier of the capped strength, they tell it as surely as that strength could.
            const std::complex<double> told =
                knownPhase ? phase->prior(s, len) * (capScale * capScale) : 0.0;
            // Rician against Rayleigh: a carrier of amplitude a under unit complex noise, its
            // phase unknown, or von Mises around the phase told (the Bessel term of the
            // carrier's phase integrated over that distribution, over its normalisation).
            const double onTone = knownPhase ? logBesselI0(std::abs(2 * a * sum + told)) -
                                                   logBesselI0(std::abs(told)) - a * a * len
                                             : logBesselI0(2 * a * r) - a * a * len;
            // Off the tone the carrier's phase is told by nothing: the log of the
            // prior-weighted mean over the offsets, the tone's own included.
            double steady = onTone;
            if (!shifted.empty()) {
                double mean = 1 - kOffsetWeight;
                const double each = kOffsetWeight / static_cast<double>(shifted.size());
                for (const auto& q : shifted) {
                    const double r0 = std::abs(q[s + len] - q[s]);
                    const auto [qNoise, qCap] = scales(s, len, r0, a0);
                    const double qa = a0 * qNoise * qCap;
                    mean += each * std::exp(logBesselI0(2 * qa * r0 * qNoise * qCap) -
                                            qa * qa * len - onTone);
                }
                steady += std::log(mean);
            }
            if (evidence == Evidence::Steady) {
                out[s] = static_cast<float>(steady);
                continue;
            }
            if (evidence == Evidence::Faded) {
                out[s] = static_cast<float>(keyedThroughout(prefix, power, s, len)
                                                ? std::max(steady, kFadedPieceEvidence)
                                                : steady);
                continue;
            }
            // The mixture over the faded amplitudes, relative to the steady term.
            double mixture = kSteadyWeight;
            for (std::size_t f = 0; f < kFadeScales.size(); ++f) {
                const double g = kFadeScales[f] * a;
                mixture +=
                    kFadeWeights[f] * std::exp(logBesselI0(2 * g * r) - g * g * len - steady);
            }
            out[s] = static_cast<float>(steady + std::log(mixture));
        }
    };
    table(model.dotLength, model.dot);
    table(model.dashPiece, model.dash);
    const int third = static_cast<int>(std::lround(t.weight * u / 3));
    const int twoThirds = static_cast<int>(std::lround(2 * t.weight * u / 3));
    std::vector<float> dashElement(model.dash.size(), kNoScore);
    for (std::size_t s = 0; s + twoThirds < model.dash.size(); ++s)
        dashElement[s] = model.dash[s] + model.dash[s + third] + model.dash[s + twoThirds];
    model.dotElement = withSlack(model.dot, slackUnits * u);
    model.dashElement = withSlack(dashElement, slackUnits * u);
    return model;
}

double logBesselI0(double x) {
    // Polynomial approximations 9.8.1 and 9.8.2 of Abramowitz and Stegun, Handbook of
    // Mathematical Functions (1964): relative error under 2e-7 below 3.75 and under 2.2e-7
    // for e^-x sqrt(x) I0(x) above.
    x = std::abs(x);
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(
            1 + t * (3.5156229 +
                     t * (3.0899424 +
                          t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 +
                            t * (-0.02057706 +
                                 t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x + std::log(p) - 0.5 * std::log(x);
}

} // namespace kestavo::audio
