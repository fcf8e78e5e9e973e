// The beacon's line grammar as a small automaton over heard characters: a line is the tag
// "AS1" followed by free text, a tag "AS2" to "AS5" followed by exactly as many hex digits
// as that frame kind holds, or (less likely) free text without a tag.
#pragma once

#include <vector>

namespace kestavo::audio {

class BeaconGrammar {
public:
    BeaconGrammar();

    /// State 0 is "between lines".
    static constexpr int kIdle = 0;

    int stateCount() const { return static_cast<int>(states_.size()); }

    /// Characters (indices into kMorseCodes) that may follow a state, with the state they
    /// lead to and the log prior of taking that step.
    struct Step {
        int symbol;
        int next;
        float logPrior;
    };
    const std::vector<Step>& steps(int state) const { return states_[state].steps; }

    /// A line may end in this state.
    bool complete(int state) const { return states_[state].complete; }
    /// A word space may follow this state (inside a line).
    bool spaceAllowed(int state) const { return states_[state].space; }

private:
    struct State {
        std::vector<Step> steps;
        bool complete = false;
        bool space = false;
    };
    std::vector<State> states_;
    int addState(bool complete, bool space);
};

} // namespace kestavo::audio
