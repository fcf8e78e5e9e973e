#include "audio/line_decoder.h"

#include "audio/beacon_grammar.h"
#include "audio/morse_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

namespace kestavo::audio {

namespace {

using Cd = std::complex<double>;
constexpr float kNone = -std::numeric_limits<float>::infinity();

// Frames per Morse unit in the search: character starts are placed to a fifth of a unit.
constexpr double kFramesPerUnit = 5;
// Longest and shortest unit the decoder considers: 8 and 40 WPM (a unit is 1.2 s / WPM).
constexpr double kSlowestWpm = 8;
constexpr double kFastestWpm = 40;

// Log priors of the timing between characters.
constexpr float kWordSpacePrior = -1.0f;
// Each unit of silence inside a line beyond the shortest word space costs this much: the
// pause between two lines is much longer than a word space, so a long silence is more
// likely a line break than a space.
constexpr double kSpaceDecayPerUnit = 0.5;
constexpr float kTruncatedLine = -10.0f;
// Energy of one piece over the noise density beyond which a signal counts as this strong.
constexpr double kLargestUnitSnr = 30;
// Character starts whose score trails the best start at the same frame by more than this
// are not followed.
constexpr float kBeam = 40.0f;

// Squelch: the estimated energy per unit over the noise density, and the mean log
// likelihood ratio per character, that a line must reach.
constexpr double kLeastUnitSnr = 3.0;
constexpr double kLeastCharScore = 2.0;

// The carrier amplitude is taken from energies within this many seconds either side, and
// then from the elements heard, weighted over about this many seconds.
constexpr double kAmplitudeReach = 0.25;
constexpr double kAmplitudeSpread = 0.15;
// Between two heard elements whose middles are at most this many units apart, the carrier
// is taken to keep its level.
constexpr double kBridgeUnits = 11;
// Above this energy per unit over the noise density the level is followed more closely.
constexpr double kSteadyUnitSnr = 100;

// Diagnostics for tuning, on stderr when built with KESTAVO_LISTENER_TRACE and the variable
// KESTAVO_TRACE set to the level wanted.
bool traceOn([[maybe_unused]] int level) {
#ifdef KESTAVO_LISTENER_TRACE
    const char* v = std::getenv("KESTAVO_TRACE");
    return v && std::atoi(v) >= level;
#else
    return false;
#endif
}

const BeaconGrammar& grammar() {
    static const BeaconGrammar g;
    return g;
}

struct Timing {
    double unit = 0;   // samples
    double weight = 3; // dash over dot
};

// ---- Coarse speed from hard decisions ----

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    const auto k = static_cast<std::size_t>(std::clamp(p, 0.0, 1.0) * (v.size() - 1));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

// Runs of key-down and key-up, from a short sliding energy against a threshold halfway up.
struct Runs {
    std::vector<int> on;
    std::vector<int> off; // key-up runs between two key-down runs
};

Runs hardRuns(const std::vector<Cd>& prefix, int window) {
    const int m = static_cast<int>(prefix.size()) - 1;
    Runs runs;
    if (m < 4 * window)
        return runs;
    std::vector<double> e(m - window);
    for (int s = 0; s + window < m; ++s)
        e[s] = std::norm(prefix[s + window] - prefix[s]) / window;
    // The threshold follows the local key-down level (fades, a level that changes with the
    // keying): halfway-ish between the noise and the strongest energies nearby.
    const int block = std::max(window, 25);
    const int blocks = static_cast<int>((e.size() + block - 1) / block);
    std::vector<double> blockTop(blocks, 0);
    std::vector<double> part;
    for (int b = 0; b < blocks; ++b) {
        part.assign(e.begin() + b * block,
                    e.begin() + std::min<std::size_t>(e.size(), (b + 1) * block));
        blockTop[b] = percentile(part, 0.9);
    }
    const int reach = std::max(2, 250 / block);
    std::vector<double> threshold(blocks);
    std::vector<double> near;
    double anyTop = 0;
    for (int b = 0; b < blocks; ++b) {
        near.assign(blockTop.begin() + std::max(0, b - reach),
                    blockTop.begin() + std::min(blocks, b + reach + 1));
        const double top = percentile(near, 0.6);
        anyTop = std::max(anyTop, top);
        threshold[b] = std::max(1 + 0.4 * (top - 1), 3.0);
    }
    if (traceOn(1))
        std::fprintf(stderr, "runs: window %d top %.1f\n", window, anyTop);
    if (anyTop < 8)
        return runs;
    // Hysteresis against chatter.
    std::vector<std::uint8_t> on(e.size());
    bool state = false;
    for (std::size_t s = 0; s < e.size(); ++s) {
        const double t = threshold[s / block];
        if (state && e[s] < t * 0.75)
            state = false;
        else if (!state && e[s] > t * 1.25)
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

double fitCost(const Runs& runs, double unit) {
    const auto cost = [unit](int r, std::initializer_list<double> ks) {
        double best = 0.5;
        for (double k : ks)
            best = std::min(best, std::abs(r - k * unit) / (k * unit));
        return best;
    };
    double c = 0;
    for (int r : runs.on)
        c += cost(r, {1, 3});
    for (int r : runs.off)
        if (r < 5 * unit)
            c += cost(r, {1, 3});
    return c;
}

Timing estimateTiming(const Runs& runs, double rate, double wpmHint, double* costOut) {
    const double shortest = 1.2 / kFastestWpm * rate;
    const double longest = 1.2 / kSlowestWpm * rate;
    double best = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (double u = shortest * 0.95; u <= longest * 1.05; u *= 1.02) {
        double c = fitCost(runs, u);
        if (wpmHint > 0 && std::abs(1.2 * rate / u / wpmHint - 1) < 0.1)
            c *= 0.9;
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
    double dots = 0, gaps = 0, dashes = 0;
    int nDots = 0, nGaps = 0, nDashes = 0;
    for (int r : runs.on) {
        if (r > 0.5 * best && r < 1.9 * best) {
            dots += r;
            ++nDots;
        } else if (r >= 1.9 * best && r < 4.5 * best) {
            dashes += r;
            ++nDashes;
        }
    }
    for (int r : runs.off)
        if (r > 0.4 * best && r < 1.9 * best) {
            gaps += r;
            ++nGaps;
        }
    Timing t{best, 3.0};
    if (nDots >= 3 && nGaps >= 3) {
        const double dot = dots / nDots;
        const double gap = gaps / nGaps;
        t.unit = 0.5 * (dot + gap);
        const double bias = 0.5 * (dot - gap);
        if (nDashes >= 3)
            t.weight = std::clamp((dashes / nDashes - bias) / t.unit, 2.5, 3.5);
    }
    return t;
}

// ---- Amplitude ----

// Per-sample carrier amplitude (noise has unit variance per sample), following fades over
// about a second: from the upper part of one-unit energies around each point.
std::vector<float> amplitudeTrack(const std::vector<Cd>& prefix, double unit, double reach) {
    const int m = static_cast<int>(prefix.size()) - 1;
    const int len = std::max(1, static_cast<int>(std::lround(unit)));
    const int hop = std::max(1, len / 4);
    std::vector<double> raw;
    for (int s = 0; s + len <= m; s += hop)
        raw.push_back(std::norm(prefix[s + len] - prefix[s]) / len);
    std::vector<float> amp(m, 0);
    if (raw.empty())
        return amp;
    // Each block as the best-aligned unit around it: a unit that straddles an element's
    // edge must not count as a weaker key-down.
    const int n = static_cast<int>(raw.size());
    std::vector<double> energy(n);
    for (int b = 0; b < n; ++b) {
        double top = raw[b];
        for (int d = -2; d <= 2; ++d)
            if (b + d >= 0 && b + d < n)
                top = std::max(top, raw[b + d]);
        energy[b] = top;
    }
    const int half = std::max(4, static_cast<int>(reach / hop));
    std::vector<double> level(n);
    std::vector<double> win;
    for (int b = 0; b < n; ++b) {
        win.assign(energy.begin() + std::max(0, b - half),
                   energy.begin() + std::min(n, b + half + 1));
        const double top = percentile(win, 0.8);
        level[b] = std::max(top - 1, 1.0) / len; // at least 0 dB per unit
    }
    for (int s = 0; s < m; ++s) {
        const int b = std::min(n - 1, std::max(0, s - len / 2) / hop);
        amp[s] = static_cast<float>(std::sqrt(level[b]));
    }
    return amp;
}

// Median energy per unit over the noise density along a stretch.
double lineStrength(const std::vector<float>& amp, double unit) {
    std::vector<double> v;
    for (std::size_t s = 0; s < amp.size(); s += 8)
        v.push_back(double(amp[s]) * amp[s] * unit);
    return std::max(percentile(v, 0.5), 1.0);
}

// ---- Character templates ----

struct Piece {
    int offset;
    int kind; // 0: a dot, 1: a third of a dash
};

struct Element {
    int offset;
    int length;
};

struct Template {
    std::vector<Piece> pieces;
    std::vector<Element> elements;
    double duration = 0; // samples, key-down of the last element included
};

struct Model {
    Timing timing;
    int dotLength = 0;
    int dashPiece = 0;
    std::vector<Template> templates;
    // Log likelihood ratio of key-down over key-up for one piece starting at each sample.
    std::vector<float> dot;
    std::vector<float> dash;
};

Model buildModel(const std::vector<Cd>& prefix, const std::vector<float>& amp, Timing t) {
    Model model;
    model.timing = t;
    const double u = t.unit;
    model.dotLength = std::max(1, static_cast<int>(std::lround(u)));
    model.dashPiece = std::max(1, static_cast<int>(std::lround(t.weight * u / 3)));
    for (const MorseCode& code : kMorseCodes) {
        Template tp;
        double at = 0;
        for (std::size_t i = 0; i < code.elements.size(); ++i) {
            if (i > 0)
                at += u;
            if (code.elements[i] == '.') {
                tp.pieces.push_back({static_cast<int>(std::lround(at)), 0});
                tp.elements.push_back({static_cast<int>(std::lround(at)), model.dotLength});
                at += u;
            } else {
                tp.elements.push_back({static_cast<int>(std::lround(at)),
                                       static_cast<int>(std::lround(t.weight * u))});
                for (int p = 0; p < 3; ++p)
                    tp.pieces.push_back(
                        {static_cast<int>(std::lround(at + p * t.weight * u / 3)), 1});
                at += t.weight * u;
            }
        }
        tp.duration = at;
        model.templates.push_back(std::move(tp));
    }
    const int m = static_cast<int>(prefix.size()) - 1;
    const auto table = [&](int len, std::vector<float>& out) {
        out.assign(std::max(0, m - len + 1), kNone);
        for (int s = 0; s + len <= m; ++s) {
            // Above kLargestUnitSnr the signal is taken as if it were that strong: a strong
            // signal is then decoded as surely as a moderate one, and the evidence of a piece
            // still grows smoothly with how much of it is key-down. The cap is on the power
            // per sample, so a longer piece fully key-down still weighs more than a shorter
            // one (else templates with short dashes would fit a strong signal best).
            double a = amp[std::min(m - 1, s + len / 2)];
            double r = std::abs(prefix[s + len] - prefix[s]);
            const double snr = a * a * model.dotLength;
            if (snr > kLargestUnitSnr) {
                const double k = std::sqrt(kLargestUnitSnr / snr);
                a *= k;
                r *= k;
            }
            out[s] = static_cast<float>(logBesselI0(2 * a * r) - a * a * len);
        }
    };
    table(model.dotLength, model.dot);
    table(model.dashPiece, model.dash);
    return model;
}

// ---- The search over the grammar ----

struct CharEvent {
    int symbol;
    int state; // grammar state before the character
    int frame; // start frame
    bool spaceBefore;
    bool lineStart;
    float score;
    float confidence;
};

struct SearchResult {
    float score = kNone;
    std::vector<CharEvent> chars;
};

class Search {
public:
    Search(const Model& model, int samples) : model_(model), g_(grammar()) {
        frame_ = model.timing.unit / kFramesPerUnit;
        frames_ = static_cast<int>(samples / frame_);
        samples_ = samples;
    }

    SearchResult run();

    /// Sets each character's confidence: how far it beats the best other character the
    /// grammar allowed at the same place that takes about as long (a longer or shorter one
    /// would have changed the timing of what follows).
    void rate(std::vector<CharEvent>& chars) const;

private:
    const Model& model_;
    const BeaconGrammar& g_;
    double frame_ = 1;
    int frames_ = 0;
    int samples_ = 0;

    int start(int j) const { return static_cast<int>(std::lround(j * frame_)); }
    int framesOf(double samples) const {
        return std::max(1, static_cast<int>(std::lround(samples / frame_)));
    }
    float charScore(int symbol, int j) const {
        const int s0 = start(j);
        const Template& tp = model_.templates[symbol];
        if (s0 + tp.duration > samples_)
            return kNone;
        float sum = 0;
        for (const Piece& p : tp.pieces) {
            const auto& table = p.kind == 0 ? model_.dot : model_.dash;
            const int at = s0 + p.offset;
            if (at >= static_cast<int>(table.size()))
                return kNone;
            sum += table[at];
        }
        return sum;
    }
};

SearchResult Search::run() {
    const int G = g_.stateCount();
    const int C = kMorseCount;
    const double u = model_.timing.unit;
    std::vector<int> length(C);
    int longest = 0;
    for (int c = 0; c < C; ++c) {
        length[c] = framesOf(model_.templates[c].duration);
        longest = std::max(longest, length[c]);
    }
    const int gapMin = framesOf(2.0 * u);
    const int gapMax = framesOf(4.5 * u);
    const int spaceAfter = framesOf(5.0 * u);
    const int lineAfter = framesOf(6.0 * u);
    const auto spaceDecay = static_cast<float>(kSpaceDecayPerUnit / kFramesPerUnit);
    const int T = frames_;
    const int span = T + longest + gapMax + lineAfter + 2;

    std::vector<float> gapPrior(gapMax + 1, kNone);
    for (int d = gapMin; d <= gapMax; ++d) {
        const double x = (d * frame_ / u - 3.0) / 0.45;
        gapPrior[d] = static_cast<float>(-0.5 * x * x);
    }

    // Character scores at every frame.
    std::vector<float> score(static_cast<std::size_t>(T + 1) * C, kNone);
    for (int j = 0; j <= T; ++j)
        for (int c = 0; c < C; ++c)
            score[static_cast<std::size_t>(j) * C + c] = charScore(c, j);

    struct WBack {
        std::int32_t from;
        std::int16_t state;
        std::int16_t symbol;
    };
    struct VBack {
        std::int32_t from;
        std::int16_t state;
        std::int8_t type; // 0 gap after a character, 1 from a word space, 2 idle, 3 line end
    };
    const std::size_t cells = static_cast<std::size_t>(span) * G;
    std::vector<float> V(cells, kNone), W(cells, kNone), S(cells, kNone);
    std::vector<WBack> wb(cells);
    std::vector<VBack> vb(cells);
    std::vector<std::int8_t> sb(cells); // 0 from a character end, 1 from the previous frame
    const auto at = [G](int j, int g) { return static_cast<std::size_t>(j) * G + g; };

    V[at(0, BeaconGrammar::kIdle)] = 0;
    for (int j = 0; j <= T; ++j) {
        float frameBest = kNone;
        for (int g = 0; g < G; ++g) {
            const float w = W[at(j, g)];
            if (w == kNone)
                continue;
            for (int d = gapMin; d <= gapMax; ++d) {
                const float v = w + gapPrior[d];
                if (v > V[at(j + d, g)]) {
                    V[at(j + d, g)] = v;
                    vb[at(j + d, g)] = {j, static_cast<std::int16_t>(g), 0};
                }
            }
            if (g_.spaceAllowed(g) && w + kWordSpacePrior > S[at(j + spaceAfter, g)]) {
                S[at(j + spaceAfter, g)] = w + kWordSpacePrior;
                sb[at(j + spaceAfter, g)] = 0;
            }
            if (g_.complete(g) && w > V[at(j + lineAfter, BeaconGrammar::kIdle)]) {
                V[at(j + lineAfter, BeaconGrammar::kIdle)] = w;
                vb[at(j + lineAfter, BeaconGrammar::kIdle)] = {j, static_cast<std::int16_t>(g), 3};
            }
        }
        for (int g = 0; g < G; ++g) {
            const float s = S[at(j, g)];
            if (s == kNone)
                continue;
            if (s - spaceDecay > S[at(j + 1, g)]) {
                S[at(j + 1, g)] = s - spaceDecay;
                sb[at(j + 1, g)] = 1;
            }
            if (s > V[at(j, g)]) {
                V[at(j, g)] = s;
                vb[at(j, g)] = {j, static_cast<std::int16_t>(g), 1};
            }
        }
        for (int g = 0; g < G; ++g)
            frameBest = std::max(frameBest, V[at(j, g)]);
        for (int g = 0; g < G; ++g) {
            const float v = V[at(j, g)];
            if (v == kNone || v < frameBest - kBeam)
                continue;
            if (g == BeaconGrammar::kIdle && v > V[at(j + 1, g)]) {
                V[at(j + 1, g)] = v;
                vb[at(j + 1, g)] = {j, static_cast<std::int16_t>(g), 2};
            }
            const float* sc = &score[static_cast<std::size_t>(j) * C];
            for (const BeaconGrammar::Step& step : g_.steps(g)) {
                const float cs = sc[step.symbol];
                if (cs == kNone)
                    continue;
                const int e = j + length[step.symbol];
                const float nv = v + cs + step.logPrior;
                if (nv > W[at(e, step.next)]) {
                    W[at(e, step.next)] = nv;
                    wb[at(e, step.next)] = {j, static_cast<std::int16_t>(g),
                                            static_cast<std::int16_t>(step.symbol)};
                }
            }
        }
    }

    // The best end: idle after the last line, or a line cut off by the end of the stretch.
    SearchResult result;
    int endFrame = T;
    int endState = BeaconGrammar::kIdle;
    bool endInW = false;
    float best = V[at(T, BeaconGrammar::kIdle)];
    for (int e = 0; e <= T + 1 && e < span; ++e)
        for (int g = 1; g < G; ++g) {
            const float w = W[at(e, g)];
            if (w == kNone)
                continue;
            const float v = w + (g_.complete(g) ? 0.0f : kTruncatedLine);
            if (v > best) {
                best = v;
                endFrame = e;
                endState = g;
                endInW = true;
            }
        }
    result.score = best;
    if (best == kNone)
        return result;

    // Trace back.
    int j = endFrame;
    int g = endState;
    enum { InV, InW, InS } where = endInW ? InW : InV;
    std::vector<CharEvent> rev;
    while (!(where == InV && j == 0 && g == BeaconGrammar::kIdle)) {
        if (where == InW) {
            const WBack b = wb[at(j, g)];
            // A word space before this character is marked when the trace reaches it.
            rev.push_back({b.symbol, b.state, b.from, false, false,
                           score[static_cast<std::size_t>(b.from) * C + b.symbol], 0});
            j = b.from;
            g = b.state;
            where = InV;
        } else if (where == InS) {
            if (sb[at(j, g)] == 1) {
                --j;
            } else {
                j -= spaceAfter;
                where = InW;
                if (!rev.empty())
                    rev.back().spaceBefore = true;
            }
        } else {
            const VBack b = vb[at(j, g)];
            if (b.type == 0) {
                j = b.from;
                where = InW;
            } else if (b.type == 1) {
                where = InS;
            } else if (b.type == 2) {
                j = b.from;
            } else {
                j = b.from;
                g = b.state;
                where = InW;
            }
        }
        if (j < 0)
            break;
    }
    std::reverse(rev.begin(), rev.end());
    for (CharEvent& ev : rev)
        ev.lineStart = ev.state == BeaconGrammar::kIdle;
    result.chars = std::move(rev);
    return result;
}

void Search::rate(std::vector<CharEvent>& chars) const {
    const double u = model_.timing.unit;
    for (CharEvent& ev : chars) {
        const double duration = model_.templates[ev.symbol].duration;
        float mine = kNone;
        float other = kNone;
        for (const BeaconGrammar::Step& step : g_.steps(ev.state)) {
            const float sc = charScore(step.symbol, ev.frame);
            if (sc == kNone)
                continue;
            const float v = sc + step.logPrior;
            if (step.symbol == ev.symbol)
                mine = std::max(mine, v);
            else if (std::abs(model_.templates[step.symbol].duration - duration) <= 2.5 * u)
                other = std::max(other, v);
        }
        const double margin = other == kNone ? 20.0 : static_cast<double>(mine - other);
        ev.confidence =
            static_cast<float>(1.0 / (1.0 + std::exp(-std::clamp(margin, -30.0, 30.0))));
    }
}

// The amplitude measured on the key-down elements of a first decode, smoothed over a few
// tenths of a second: it follows a fade much more closely than a level taken blind.
std::vector<float> refineAmplitude(const std::vector<Cd>& prefix, const Model& model,
                                   const std::vector<CharEvent>& chars,
                                   const std::vector<float>& blind, double spread) {
    const int m = static_cast<int>(prefix.size()) - 1;
    const double frame = model.timing.unit / kFramesPerUnit;
    struct Mark {
        double centre;
        double power; // per-sample carrier power
        double weight;
    };
    std::vector<Mark> marks;
    for (const CharEvent& ev : chars) {
        const int s0 = static_cast<int>(std::lround(ev.frame * frame));
        for (const Element& el : model.templates[ev.symbol].elements) {
            const int a = std::clamp(s0 + el.offset, 0, m);
            const int b = std::clamp(s0 + el.offset + el.length, 0, m);
            const int len = b - a;
            if (len <= 0)
                continue;
            const double p = (std::norm(prefix[b] - prefix[a]) - len) / (double(len) * len);
            marks.push_back({0.5 * (a + b), std::max(p, 0.0), double(len)});
        }
    }
    std::vector<float> amp(blind);
    if (marks.empty())
        return amp;
    // Weighted mean power of the marks within about `width` of sample s; `lo` walks along
    // the marks with s.
    const auto near = [&marks](int s, double width, std::size_t& lo, double& weights) {
        const double reach = 3 * width;
        while (lo < marks.size() && marks[lo].centre < s - reach)
            ++lo;
        double sum = 0;
        weights = 0;
        for (std::size_t k = lo; k < marks.size() && marks[k].centre <= s + reach; ++k) {
            const double d = (marks[k].centre - s) / width;
            const double w = marks[k].weight * std::exp(-0.5 * d * d);
            sum += w * marks[k].power;
            weights += w;
        }
        return weights > 0 ? sum / weights : 0.0;
    };
    const double unit = model.timing.unit;
    std::size_t lo = 0;
    std::size_t right = 0; // the first mark at or after s
    for (int s = 0; s < m; ++s) {
        double weights = 0;
        const double power = near(s, spread, lo, weights);
        while (right < marks.size() && marks[right].centre < s)
            ++right;
        // Far from any heard element the blind level stands; near them the measured one.
        // Between two elements close enough to be in one line (a word space apart, say) the
        // carrier keeps its level: there the weaker of the two stands in for the blind level,
        // which would fall to the noise and let a dot be heard in the silence.
        double fallback = double(blind[s]) * blind[s];
        if (right > 0 && right < marks.size() &&
            marks[right].centre - marks[right - 1].centre <= kBridgeUnits * unit)
            fallback = std::min(marks[right - 1].power, marks[right].power);
        const double trust = weights / (weights + unit);
        const double p = trust * power + (1 - trust) * fallback;
        amp[s] = static_cast<float>(std::sqrt(std::max(p, 1.0 / unit)));
    }
    return amp;
}

SearchResult searchBest(const std::vector<Cd>& prefix, std::vector<float>& amp, Timing t,
                        Model& modelOut, double closeness, double rate) {
    const int m = static_cast<int>(prefix.size()) - 1;
    SearchResult best;
    Timing bestTiming = t;
    const auto tryTiming = [&](Timing c) {
        c.weight = std::clamp(c.weight, 2.5, 3.5);
        Model model = buildModel(prefix, amp, c);
        SearchResult r = Search(model, m).run();
        if (r.score > best.score) {
            best = std::move(r);
            bestTiming = c;
        }
    };
    // The unit and the dash weight to within a few percent. A strong signal's unit is known
    // closer from its keying; with its evidence capped, a unit a little too short would
    // often seem to fit its elements better.
    const double step = closeness < 1 ? 0.015 : 0.025;
    for (double f : {1 - step, 1.0, 1 + step})
        for (double dw : {-0.15, 0.0, 0.15})
            tryTiming({t.unit * f, t.weight + dw});
    // A second pass with the amplitude measured on what the first one heard.
    amp = refineAmplitude(prefix, buildModel(prefix, amp, bestTiming), best.chars, amp,
                          std::max(closeness * kAmplitudeSpread * rate, 0.75 * t.unit));
    modelOut = buildModel(prefix, amp, bestTiming);
    Search search(modelOut, m);
    best = search.run();
    search.rate(best.chars);
    return best;
}

} // namespace

double logBesselI0(double x) {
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

namespace {

std::vector<Cd> prefixSums(std::span<const std::complex<float>> y) {
    std::vector<Cd> prefix(y.size() + 1);
    for (std::size_t i = 0; i < y.size(); ++i) {
        Cd v(y[i].real(), y[i].imag());
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
            v = 0;
        prefix[i + 1] = prefix[i] + v;
    }
    return prefix;
}

// The speed and dash weight from hard decisions, over a window short enough for the
// fastest speed to chatter in heavy noise and longer ones that are steadier: the window
// whose runs fit Morse timing best wins. A unit of 0 when nothing fits.
Timing coarseTiming(const std::vector<Cd>& prefix, const LineDecoderOptions& options) {
    const double rate = options.sampleRate;
    Timing coarse;
    double coarseCost = std::numeric_limits<double>::infinity();
    for (double seconds : {0.012, 0.02, 0.032, 0.05}) {
        const int window = std::max(2, static_cast<int>(seconds * rate));
        const Runs runs = hardRuns(prefix, window);
        if (runs.on.size() < 4)
            continue;
        double cost = 0;
        const Timing t = estimateTiming(runs, rate, options.wpmHint, &cost);
        if (t.unit <= 0 || window > 0.8 * t.unit)
            continue;
        if (traceOn(1))
            std::fprintf(stderr, "  window %d unit %.2f weight %.2f cost %.3f runs %zu\n", window,
                         t.unit, t.weight, cost, runs.on.size());
        if (cost < coarseCost) {
            coarseCost = cost;
            coarse = t;
        }
    }
    return coarse;
}

// One decode of a stretch with one speed and dash weight for all of it. `spans` receives
// where every line the search found lies, squelched or not.
std::vector<DecodedLine> decodeOnce(const std::vector<std::complex<float>>& y,
                                    const LineDecoderOptions& options,
                                    std::vector<std::pair<long, long>>* spans) {
    std::vector<DecodedLine> lines;
    const int m = static_cast<int>(y.size());
    const double rate = options.sampleRate;
    if (m < rate * 0.3)
        return lines;
    const std::vector<Cd> prefix = prefixSums(y);
    const Timing coarse = coarseTiming(prefix, options);
    if (coarse.unit <= 0)
        return lines;
    // Heavy noise can mislead the estimate from hard decisions; the speed of the line
    // heard before is then tried too, and the likelier decode kept.
    std::vector<Timing> candidates{coarse};
    if (options.unitGuess > 0 && std::abs(options.unitGuess / coarse.unit - 1) > 0.04)
        candidates.push_back({options.unitGuess, coarse.weight});
    std::vector<float> amp;
    Model model;
    SearchResult result;
    for (const Timing& candidate : candidates) {
        const double unit = candidate.unit;
        // A strong signal gives its level in a unit or two, so the level can follow a fade
        // closely; a weak one needs longer.
        std::vector<float> a = amplitudeTrack(prefix, unit, kAmplitudeReach * rate);
        const double strength = lineStrength(a, unit);
        const double closeness = std::clamp(std::sqrt(kSteadyUnitSnr / strength), 0.25, 1.0);
        // A strong signal's keying gives its speed well enough; the previous line's speed
        // would only be preferred for seeming to fit a little better.
        if (closeness < 1 && &candidate != &candidates.front())
            continue;
        if (closeness < 1)
            a = amplitudeTrack(prefix, unit,
                               std::max(closeness * kAmplitudeReach * rate, 3 * unit));
        Model mo;
        SearchResult r = searchBest(prefix, a, candidate, mo, closeness, rate);
        if (traceOn(1))
            std::fprintf(stderr,
                         "stretch %d samples: unit %.2f w %.2f -> %.2f weight %.2f score %.1f\n", m,
                         unit, candidate.weight, mo.timing.unit, mo.timing.weight, r.score);
        if (r.score > result.score) {
            result = std::move(r);
            model = std::move(mo);
            amp = std::move(a);
        }
    }
    if (result.chars.empty())
        return lines;
    const double frame = model.timing.unit / kFramesPerUnit;
    const double u = model.timing.unit;

    // Group the characters into lines and apply the squelch to each.
    std::size_t i = 0;
    while (i < result.chars.size()) {
        std::size_t k = i + 1;
        while (k < result.chars.size() && !result.chars[k].lineStart)
            ++k;
        DecodedLine line;
        line.unitSamples = u;
        double total = 0;
        double unitSnr = 0;
        int count = 0;
        for (std::size_t c = i; c < k; ++c) {
            const CharEvent& ev = result.chars[c];
            if (ev.spaceBefore && c > i) {
                line.text += ' ';
                line.confidence.push_back(1.0f);
            }
            line.text += kMorseCodes[ev.symbol].ch;
            line.confidence.push_back(ev.confidence);
            total += ev.score;
            const int s0 = static_cast<int>(std::lround(ev.frame * frame));
            const double a = amp[std::clamp(s0, 0, m - 1)];
            unitSnr += a * a * u;
            ++count;
        }
        const CharEvent& first = result.chars[i];
        const CharEvent& last = result.chars[k - 1];
        line.begin = std::lround(first.frame * frame);
        line.end = std::min<long>(
            m, std::lround(last.frame * frame + model.templates[last.symbol].duration));
        if (spans)
            spans->emplace_back(line.begin, line.end);
        if (count >= 2 && unitSnr / count >= kLeastUnitSnr && total / count >= kLeastCharScore)
            lines.push_back(std::move(line));
        i = k;
    }
    return lines;
}

} // namespace

double estimateUnit(std::span<const std::complex<float>> y, const LineDecoderOptions& options) {
    return coarseTiming(prefixSums(y), options).unit;
}

std::vector<DecodedLine> decodeStretch(const std::vector<std::complex<float>>& y,
                                       const LineDecoderOptions& options) {
    std::vector<std::pair<long, long>> spans;
    std::vector<DecodedLine> lines = decodeOnce(y, options, &spans);
    if (spans.size() < 2)
        return lines;
    // Several lines in one stretch: each line may have its own speed and dash weight, so
    // each is decoded again on its own, from halfway after the line before to halfway
    // before the line after.
    lines.clear();
    const long m = static_cast<long>(y.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const long lo = i == 0 ? 0 : (spans[i - 1].second + spans[i].first) / 2;
        const long hi = i + 1 == spans.size() ? m : (spans[i].second + spans[i + 1].first) / 2;
        if (hi <= lo)
            continue;
        const std::vector<std::complex<float>> part(y.begin() + lo, y.begin() + hi);
        for (DecodedLine& line : decodeOnce(part, options, nullptr)) {
            line.begin += lo;
            line.end += lo;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

} // namespace kestavo::audio
