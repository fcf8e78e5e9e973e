// The search over the beacon's grammar.
//
// The lattice. Time runs in search frames of a tenth of a unit; at every frame j and grammar
// state g three scores are kept, each the best log score of a path that reaches there:
//
//   ready[j][g]     a character may start at frame j in state g: the path is past the gap
//                   after a character, past a word space, idle between lines, or past the
//                   end of a line (g is then the idle state);
//   charEnd[j][g]   a character ended at frame j (the key-down of its last element) and
//                   led into state g;
//   inSpace[j][g]   the path is inside a word space at frame j, in state g.
//
// Transitions, each adding its log prior or evidence:
//
//   ready[j][g]   -> charEnd[j + length(c)][g']   a character c the grammar allows from g
//                                                 to g', scored by its pieces' evidence at j
//                                                 plus the grammar's log prior of the step;
//   charEnd[j][g] -> ready[j + d][g]              the gap between two characters, d from 2
//                                                 to 4.5 units, a Gaussian prior around 3;
//   charEnd[j][g] -> inSpace[j + 5 units][g]      a word space (where g allows one);
//   inSpace[j][g] -> inSpace[j + 1][g]            the space goes on: each unit costs a
//                                                 little, so a long silence may end a line;
//   inSpace[j][g] -> ready[j][g]                  the space ends;
//   charEnd[j][g] -> ready[j + 6 units][idle]     the line ends (g must be a complete line);
//   ready[j][idle] -> ready[j + 1][idle]          idle between lines, at no cost.
//
// Key-up evidence is not scored: a piece's log likelihood ratio is already relative to
// key-up. The path starts idle at frame 0 and ends idle at the last frame, or inside a line
// cut off by the end of the stretch (a complete line at no cost, an incomplete one at
// kTruncatedLine). Starts whose score trails the frame's best by more than kBeam are not
// followed. Each cell keeps a back-pointer, and the best path is traced back from its end.
#include "audio/keying/grammar_search.h"

#include "audio/keying/morse_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestavo::audio {

namespace {

// Log prior of a word space.
constexpr float kWordSpacePrior = -1.0f;
// Each unit of silence inside a line beyond the shortest word space costs this much (a nat
// per ten units). Hand-sent and Farnsworth-spaced text leaves pauses of two or three word
// spaces inside a line; a steeper cost made the search fill them with characters read into
// the noise. Where a line ends is left to the grammar: a frame ends with its last field.
constexpr double kSpaceDecayPerUnit = 0.1;
// Log prior of a line cut off by the end of the stretch before it is complete.
constexpr float kTruncatedLine = -10.0f;
// Character starts whose score trails the best start at the same frame by more than this
// are not followed.
constexpr float kBeam = 40.0f;
// The gap between two characters: 2 to 4.5 units, most likely 3 with this spread (units).
constexpr double kShortestGapUnits = 2.0;
constexpr double kLongestGapUnits = 4.5;
constexpr double kGapUnits = 3.0;
constexpr double kGapSpreadUnits = 0.45;
// A word space is entered 5 units after a character's end (7 units from key-up to key-down
// less the 2 that a short inter-character gap may already hold); a line ends 6 units after
// its last character.
constexpr double kWordSpaceUnits = 5.0;
constexpr double kLineEndUnits = 6.0;
// Characters the grammar allows at the same place whose durations differ by more than this
// (units) are not rivals for a character's confidence: either would shift what follows.
constexpr double kRivalDurationUnits = 2.5;
// A character without a rival is this sure (the margin, in log likelihood, that it beats
// the rival by); margins are clamped to this for the logistic.
constexpr double kNoRivalMargin = 20.0;
constexpr double kLargestMargin = 30.0;

// How a ready cell was reached.
enum class ReadyFrom : std::int8_t { GapAfterChar, WordSpace, Idle, LineEnd };
// How an in-space cell was reached.
enum class SpaceFrom : std::int8_t { CharEnd, PreviousFrame };

struct CharEndBack {
    std::int32_t fromFrame;
    std::int16_t fromState;
    std::int16_t symbol;
};

struct ReadyBack {
    std::int32_t fromFrame;
    std::int16_t fromState;
    ReadyFrom how;
};

} // namespace

struct GrammarSearch::Lattice {
    int states = 0;
    int lastFrame = 0;            // T: the last frame at which a character may start
    int span = 0;                 // frames held, room for the longest step past lastFrame
    int spaceAfter = 0;           // frames from a character's end into a word space
    std::vector<float> charScore; // per frame and symbol
    std::vector<float> ready, charEnd, inSpace;
    std::vector<CharEndBack> charEndBack;
    std::vector<ReadyBack> readyBack;
    std::vector<SpaceFrom> spaceBack;

    std::size_t at(int j, int g) const { return static_cast<std::size_t>(j) * states + g; }
    float scoreOf(int j, int symbol) const {
        return charScore[static_cast<std::size_t>(j) * kMorseCount + symbol];
    }
};

GrammarSearch::GrammarSearch(const CharacterModel& model, const BeaconGrammar& grammar, int samples,
                             int startEvery)
    : model_(model), grammar_(grammar), startEvery_(std::max(1, startEvery)) {
    frame_ = model.timing.unit / kFramesPerUnit;
    frames_ = static_cast<int>(samples / frame_);
    samples_ = samples;
}

int GrammarSearch::framesOf(double samples) const {
    return std::max(1, static_cast<int>(std::lround(samples / frame_)));
}

float GrammarSearch::charScore(int symbol, int frame) const {
    const int s0 = static_cast<int>(std::lround(frame * frame_));
    const CharTemplate& tp = model_.templates[symbol];
    if (s0 + tp.duration > samples_)
        return kNoScore;
    float sum = 0;
    for (const Element& e : tp.elements) {
        const std::vector<float>& table = e.dash ? model_.dashElement : model_.dotElement;
        const int at = s0 + e.offset;
        if (at >= static_cast<int>(table.size()))
            return kNoScore;
        sum += table[at];
    }
    return sum;
}

void GrammarSearch::forward(Lattice& L) const {
    const int G = grammar_.stateCount();
    const int C = kMorseCount;
    const double u = model_.timing.unit;
    std::vector<int> length(C);
    int longest = 0;
    for (int c = 0; c < C; ++c) {
        length[c] = framesOf(model_.templates[c].duration);
        longest = std::max(longest, length[c]);
    }
    const int gapMin = framesOf(kShortestGapUnits * u);
    const int gapMax = framesOf(kLongestGapUnits * u);
    const int spaceAfter = framesOf(kWordSpaceUnits * u);
    const int lineAfter = framesOf(kLineEndUnits * u);
    const auto spaceDecay = static_cast<float>(kSpaceDecayPerUnit / kFramesPerUnit);
    const int T = frames_;
    L.states = G;
    L.lastFrame = T;
    L.spaceAfter = spaceAfter;
    L.span = T + longest + gapMax + lineAfter + 2;

    std::vector<float> gapPrior(gapMax + 1, kNoScore);
    for (int d = gapMin; d <= gapMax; ++d) {
        const double x = (d * frame_ / u - kGapUnits) / kGapSpreadUnits;
        gapPrior[d] = static_cast<float>(-0.5 * x * x);
    }

    L.charScore.assign(static_cast<std::size_t>(T + 1) * C, kNoScore);
    for (int j = 0; j <= T; j += startEvery_)
        for (int c = 0; c < C; ++c)
            L.charScore[static_cast<std::size_t>(j) * C + c] = charScore(c, j);

    const std::size_t cells = static_cast<std::size_t>(L.span) * G;
    L.ready.assign(cells, kNoScore);
    L.charEnd.assign(cells, kNoScore);
    L.inSpace.assign(cells, kNoScore);
    L.charEndBack.assign(cells, {});
    L.readyBack.assign(cells, {});
    L.spaceBack.assign(cells, SpaceFrom::CharEnd);
    std::vector<float>& V = L.ready;
    std::vector<float>& W = L.charEnd;
    std::vector<float>& S = L.inSpace;
    const auto at = [G](int j, int g) { return static_cast<std::size_t>(j) * G + g; };
    const auto readyBack = [](int from, int g, ReadyFrom how) {
        return ReadyBack{from, static_cast<std::int16_t>(g), how};
    };

    V[at(0, BeaconGrammar::kIdle)] = 0;
    for (int j = 0; j <= T; ++j) {
        // From the characters that ended here: a gap, a word space, or the line's end.
        for (int g = 0; g < G; ++g) {
            const float w = W[at(j, g)];
            if (w == kNoScore)
                continue;
            for (int d = gapMin; d <= gapMax; ++d) {
                if ((j + d) % startEvery_ != 0)
                    continue;
                const float v = w + gapPrior[d];
                if (v > V[at(j + d, g)]) {
                    V[at(j + d, g)] = v;
                    L.readyBack[at(j + d, g)] = readyBack(j, g, ReadyFrom::GapAfterChar);
                }
            }
            if (grammar_.spaceAllowed(g) && w + kWordSpacePrior > S[at(j + spaceAfter, g)]) {
                S[at(j + spaceAfter, g)] = w + kWordSpacePrior;
                L.spaceBack[at(j + spaceAfter, g)] = SpaceFrom::CharEnd;
            }
            if (grammar_.complete(g) && w > V[at(j + lineAfter, BeaconGrammar::kIdle)]) {
                V[at(j + lineAfter, BeaconGrammar::kIdle)] = w;
                L.readyBack[at(j + lineAfter, BeaconGrammar::kIdle)] =
                    readyBack(j, g, ReadyFrom::LineEnd);
            }
        }
        // Word spaces go on a frame or end here.
        for (int g = 0; g < G; ++g) {
            const float s = S[at(j, g)];
            if (s == kNoScore)
                continue;
            if (s - spaceDecay > S[at(j + 1, g)]) {
                S[at(j + 1, g)] = s - spaceDecay;
                L.spaceBack[at(j + 1, g)] = SpaceFrom::PreviousFrame;
            }
            if (s > V[at(j, g)]) {
                V[at(j, g)] = s;
                L.readyBack[at(j, g)] = readyBack(j, g, ReadyFrom::WordSpace);
            }
        }
        // Characters start here, within the beam; idle goes on.
        const bool starts = j % startEvery_ == 0;
        float frameBest = kNoScore;
        for (int g = 0; g < G; ++g)
            frameBest = std::max(frameBest, V[at(j, g)]);
        for (int g = 0; g < G; ++g) {
            const float v = V[at(j, g)];
            if (v == kNoScore || v < frameBest - kBeam)
                continue;
            if (g == BeaconGrammar::kIdle && v > V[at(j + 1, g)]) {
                V[at(j + 1, g)] = v;
                L.readyBack[at(j + 1, g)] = readyBack(j, g, ReadyFrom::Idle);
            }
            if (!starts)
                continue;
            const float* sc = &L.charScore[static_cast<std::size_t>(j) * C];
            for (const BeaconGrammar::Step& step : grammar_.steps(g)) {
                const float cs = sc[step.symbol];
                if (cs == kNoScore)
                    continue;
                const int e = j + length[step.symbol];
                const float nv = v + cs + step.logPrior;
                if (nv > W[at(e, step.next)]) {
                    W[at(e, step.next)] = nv;
                    L.charEndBack[at(e, step.next)] = {j, static_cast<std::int16_t>(g),
                                                       static_cast<std::int16_t>(step.symbol)};
                }
            }
        }
    }
}

SearchResult GrammarSearch::traceBack(const Lattice& L) const {
    const int G = L.states;
    const int T = L.lastFrame;
    // The best end: idle after the last line, or a line cut off by the end of the stretch.
    SearchResult result;
    int endFrame = T;
    int endState = BeaconGrammar::kIdle;
    bool endsInLine = false;
    float best = L.ready[L.at(T, BeaconGrammar::kIdle)];
    for (int e = 0; e <= T + 1 && e < L.span; ++e)
        for (int g = 1; g < G; ++g) {
            const float w = L.charEnd[L.at(e, g)];
            if (w == kNoScore)
                continue;
            const float v = w + (grammar_.complete(g) ? 0.0f : kTruncatedLine);
            if (v > best) {
                best = v;
                endFrame = e;
                endState = g;
                endsInLine = true;
            }
        }
    result.score = best;
    if (best == kNoScore)
        return result;

    enum class Table { Ready, CharEnd, InSpace };
    int j = endFrame;
    int g = endState;
    Table where = endsInLine ? Table::CharEnd : Table::Ready;
    std::vector<CharEvent> reversed;
    while (!(where == Table::Ready && j == 0 && g == BeaconGrammar::kIdle)) {
        if (where == Table::CharEnd) {
            const CharEndBack b = L.charEndBack[L.at(j, g)];
            // A word space before this character is marked when the trace reaches it.
            reversed.push_back({b.symbol, b.fromState, b.fromFrame, false, false,
                                L.scoreOf(b.fromFrame, b.symbol), 0});
            j = b.fromFrame;
            g = b.fromState;
            where = Table::Ready;
        } else if (where == Table::InSpace) {
            if (L.spaceBack[L.at(j, g)] == SpaceFrom::PreviousFrame) {
                --j;
            } else {
                j -= L.spaceAfter;
                where = Table::CharEnd;
                if (!reversed.empty())
                    reversed.back().spaceBefore = true;
            }
        } else {
            const ReadyBack b = L.readyBack[L.at(j, g)];
            switch (b.how) {
            case ReadyFrom::GapAfterChar:
                j = b.fromFrame;
                where = Table::CharEnd;
                break;
            case ReadyFrom::WordSpace:
                where = Table::InSpace;
                break;
            case ReadyFrom::Idle:
                j = b.fromFrame;
                break;
            case ReadyFrom::LineEnd:
                j = b.fromFrame;
                g = b.fromState;
                where = Table::CharEnd;
                break;
            }
        }
        if (j < 0)
            break;
    }
    std::reverse(reversed.begin(), reversed.end());
    for (CharEvent& ev : reversed)
        ev.lineStart = ev.state == BeaconGrammar::kIdle;
    result.chars = std::move(reversed);
    return result;
}

SearchResult GrammarSearch::run() const {
    Lattice lattice;
    forward(lattice);
    return traceBack(lattice);
}

void GrammarSearch::rate(std::vector<CharEvent>& chars) const {
    const double u = model_.timing.unit;
    for (CharEvent& ev : chars) {
        const double duration = model_.templates[ev.symbol].duration;
        float mine = kNoScore;
        float rival = kNoScore;
        for (const BeaconGrammar::Step& step : grammar_.steps(ev.state)) {
            const float sc = charScore(step.symbol, ev.frame);
            if (sc == kNoScore)
                continue;
            const float v = sc + step.logPrior;
            if (step.symbol == ev.symbol)
                mine = std::max(mine, v);
            else if (std::abs(model_.templates[step.symbol].duration - duration) <=
                     kRivalDurationUnits * u)
                rival = std::max(rival, v);
        }
        const double margin =
            rival == kNoScore ? kNoRivalMargin : static_cast<double>(mine - rival);
        ev.confidence = static_cast<float>(
            1.0 / (1.0 + std::exp(-std::clamp(margin, -kLargestMargin, kLargestMargin))));
    }
}

} // namespace kestavo::audio
