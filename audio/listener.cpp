#include "audio/listener.h"

#include <utility>

namespace kestavo::audio {

struct BeaconListener::State {
    double sampleRate = 0;
    ListenHints hints;
    std::vector<HeardLine> lines;
};

BeaconListener::BeaconListener(double sampleRate, ListenHints hints)
    : state_(std::make_unique<State>()) {
    state_->sampleRate = sampleRate;
    state_->hints = hints;
}

BeaconListener::~BeaconListener() = default;

void BeaconListener::push(const float*, std::size_t) {}

void BeaconListener::finish() {}

std::vector<HeardLine> BeaconListener::takeLines() { return std::exchange(state_->lines, {}); }

double BeaconListener::toneHz() const { return 0; }

double BeaconListener::wpm() const { return 0; }

} // namespace kestavo::audio
