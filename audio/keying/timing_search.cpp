// The search over a stretch at the timings near a coarse estimate.
#include "audio/keying/timing_search.h"

#include "audio/keying/amplitude_tracker.h"
#include "audio/keying/beacon_grammar.h"
#include "audio/keying/carrier_phase.h"
#include "audio/keying/decoder_trace.h"
#include "audio/keying/element_timing.h"
#include "audio/keying/morse_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kestavo::audio {

namespace {

// The measured amplitude is taken from the elements heard, weighted over about this many
// seconds.
constexpr double kAmplitudeSpreadSeconds = 0.15;
// A carrier whose elements' powers spread over more than this ratio (20th to 80th
// percentile; a steady one heard down to -8 dB stays under 2) is fading: its measured
// amplitude is weighted over this shorter time, to follow fades of a few hundred ms.
constexpr double kFadingPowerSpread = 2;
constexpr double kFadingSpreadSeconds = 0.08;
// Above this spread the carrier fades as a scattered one does (Rayleigh fading spreads the
// powers 7-fold, a steady carrier 1-fold; this is about their geometric middle), and its
// last search hears a piece keyed throughout as key-down however deep it has faded. Not
// the lower limit: 8 kbit/s MP3 spreads a steady line's elements up to about 2.8 and puts
// coherent echoes in its gaps, and lost frames to that evidence.
constexpr double kDeepFadingPowerSpread = 3;
// A strong signal's measured spread shrinks with the closeness it is given (down to a
// quarter), to no less than this many units.
constexpr double kLeastSpreadUnits = 0.75;
// The timing is refined over the unit ±1.5 % for a strong line (known closely from its
// keying; with its evidence capped a shorter unit would often seem to fit better) and
// ±2.5 % for a weaker one, and the dash weight over ±0.15 units.
constexpr double kStrongUnitStep = 0.015;
constexpr double kWeakUnitStep = 0.025;
constexpr double kWeightStep = 0.15;
// The grid's searches start characters only every this many search frames (a fifth of a
// unit): they give the last search its amplitude, timing and phase, and placed finer they
// found more places in a strong line's word spaces, where the blind level lies at the
// noise, to read a dot into (a line 25 dB over the noise gained an "E" that way).
constexpr int kGridStartEvery = 2;
// The last search weighs each piece against the carrier's phase as the elements heard
// within this long (s) either side of it tell it: they hold about twice a unit's energy at
// 30 WPM, and the phase as followed stays within a few tenths of a radian over that long
// once the tone's last hertz are out (a steady drift left averages out about the piece).
// Twice as long, the phase's wander cost more than the elements gave (12 and 30 WPM at
// -10 to -8 dB heard up to twice the errors).
constexpr double kPhaseReachSeconds = 0.1;

const BeaconGrammar& grammar() {
    static const BeaconGrammar g;
    return g;
}

} // namespace

SearchResult searchBest(std::span<const double> power,
                        const std::vector<std::complex<double>>& prefix, std::vector<float>& amp,
                        Timing t, CharacterModel& modelOut, double closeness, double rate,
                        bool strong, double slack) {
    const int m = static_cast<int>(prefix.size()) - 1;
    const double step = closeness < 1 ? kStrongUnitStep : kWeakUnitStep;
    SearchResult best;
    Timing bestTiming = t;
    // The model of the best timing is kept, not built again.
    const auto searchGrid = [&](Evidence evidence) {
        best = {};
        CharacterModel bestModel;
        for (double f : {1 - step, 1.0, 1 + step})
            for (double dw : {-kWeightStep, 0.0, kWeightStep}) {
                const Timing c{t.unit * f, std::clamp(t.weight + dw, kLightestDash, kHeaviestDash)};
                CharacterModel model = buildCharacterModel(prefix, amp, c, evidence, power, slack);
                SearchResult r = GrammarSearch(model, grammar(), m, kGridStartEvery).run();
                if (r.score > best.score) {
                    best = std::move(r);
                    bestTiming = c;
                    bestModel = std::move(model);
                }
            }
        return best.score > kNoScore
                   ? bestModel
                   : buildCharacterModel(prefix, amp, bestTiming, evidence, power, slack);
    };
    CharacterModel heard = searchGrid(Evidence::Steady);
    const double spread = elementPowerSpread(prefix, heard, best.chars);
    const bool fading = spread > kFadingPowerSpread;
    if (fading && strong)
        heard = searchGrid(Evidence::FadeTolerant);
    const double spreadSeconds = fading ? kFadingSpreadSeconds : kAmplitudeSpreadSeconds;
    amp = measuredAmplitude(prefix, heard, best.chars, amp,
                            std::max(closeness * spreadSeconds * rate, kLeastSpreadUnits * t.unit));
    if (best.score > kNoScore) {
        bestTiming = timingFromElements(prefix, heard, best.chars);
        if (traceOn(1))
            std::fprintf(stderr, "elements: unit %.2f weight %.2f -> %.2f %.2f\n",
                         heard.timing.unit, heard.timing.weight, bestTiming.unit,
                         bestTiming.weight);
    }
    const PhaseReference phase(prefix, heard, best.chars,
                               static_cast<int>(std::lround(kPhaseReachSeconds * rate)));
    // Only the last search weighs its pieces off the tone as well: the grid's pick the
    // timing, and weighing each of them so would double the time a stretch takes.
    modelOut = buildCharacterModel(prefix, amp, bestTiming,
                                   spread > kDeepFadingPowerSpread && strong ? Evidence::Faded
                                                                             : Evidence::Steady,
                                   power, slack, &phase, true);
    const GrammarSearch search(modelOut, grammar(), m);
    best = search.run();
    search.rate(best.chars);
    if (traceOn(3))
        for (const CharEvent& c : best.chars)
            std::fprintf(stderr, "  char %c at %.2f s score %.1f conf %.3f\n",
                         kMorseCodes[c.symbol].ch, c.frame * search.frameSamples() / rate, c.score,
                         c.confidence);
    return best;
}

} // namespace kestavo::audio
