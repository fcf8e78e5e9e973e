// Telling the beacon from other stations.
#include "audio/other_stations.h"

#include "audio/tone_tracker.h"

#include <algorithm>
#include <cmath>

namespace kestavo::audio {

namespace {

// A line shorter than this (characters other than blanks) says too little: a beacon line
// whose tag was lost in a fade could look like it.
constexpr std::size_t kLeastCharacters = 10;
// Its characters must be this sure on average: a line read into the noise is not.
constexpr double kLeastMeanConfidence = 0.9;
// A tone is set aside for this long (s): a contact goes on for minutes.
constexpr double kSetAsideSeconds = 300;
// Tones within this many Hz of one set aside are set aside too (three spectrum bins: the
// station's drift and the tracker's jitter).
constexpr double kReachHz = 50;
// At most this many tones are set aside at once; the oldest gives way.
constexpr std::size_t kMostTones = 4;

} // namespace

bool isBeaconLine(std::string_view text) {
    char tag[3];
    int n = 0;
    for (std::size_t i = 0; i < text.size() && n < 3; ++i)
        if (text[i] != ' ')
            tag[n++] = text[i];
    return n == 3 && tag[0] == 'A' && tag[1] == 'S' && tag[2] >= '1' && tag[2] <= '5';
}

bool isOtherStationLine(std::string_view text, const std::vector<float>& confidence) {
    std::size_t characters = 0;
    double sure = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        ++characters;
        sure += i < confidence.size() ? confidence[i] : 0.0;
    }
    if (characters < kLeastCharacters || isBeaconLine(text))
        return false;
    return sure / double(characters) >= kLeastMeanConfidence;
}

void OtherStations::setAside(double hz, std::int64_t frame) {
    clearNear(hz);
    if (tones_.size() >= kMostTones)
        tones_.erase(tones_.begin());
    const auto frames =
        static_cast<std::int64_t>(kSetAsideSeconds * ToneTracker::kRate / ToneTracker::kHop);
    tones_.push_back({hz, frame + frames});
}

void OtherStations::clearNear(double hz) {
    std::erase_if(tones_, [hz](const Tone& t) { return std::abs(t.hz - hz) <= kReachHz; });
}

bool OtherStations::setAsideAt(double hz, std::int64_t frame) const {
    return std::any_of(tones_.begin(), tones_.end(), [&](const Tone& t) {
        return frame < t.until && std::abs(t.hz - hz) <= kReachHz;
    });
}

} // namespace kestavo::audio
