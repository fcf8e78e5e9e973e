// Telling the beacon from other stations.
#include "audio/tone/other_stations.h"

#include "audio/tone/tone_tracker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace kestavo::audio {

namespace {

// A beacon tag may follow this many stray characters (a dot or two read into the noise
// before the line, or the tail of the line before; a fast AGC pumping the noise up before a
// strong line begins makes two).
constexpr int kTagSearch = 2;
// A line shorter than this (characters other than blanks) says too little: a beacon line
// whose tag was lost in a fade could look like it.
constexpr std::size_t kLeastCharacters = 10;
// Its characters must be this sure on average: a line read into the noise is not.
constexpr double kLeastMeanConfidence = 0.9;
// A line whose words made only of hex digits hold at least this share of its characters is
// a beacon frame whose tag was lost, not plain text (where such words are few: "DE", "73").
constexpr double kFrameBodyShare = 0.6;
// And at least this share of those characters are digits: ten of a hex digit's sixteen
// values are, while a call made of hex letters and one digit ("A1EE") and the words of a
// contact ("DE", "FB") hold few.
constexpr double kFrameBodyDigitShare = 0.3;
// A tone is set aside for this long (s): a contact goes on for minutes.
constexpr double kSetAsideSeconds = 300;
// Tones within this many Hz of one set aside are set aside too (three spectrum bins: the
// station's drift and the tracker's jitter).
constexpr double kReachHz = 50;
// The end of a tone kept aside for the whole stream.
constexpr std::int64_t kWholeStream = std::numeric_limits<std::int64_t>::max();
// At most this many tones are set aside at once; the oldest gives way.
constexpr std::size_t kMostTones = 4;

} // namespace

bool sameStation(double hz, double otherHz) {
    return std::abs(hz - otherHz) <= kReachHz;
}

namespace {

// The digit of a line's beacon tag ('1' to '5'), or 0 when it has none.
char beaconTag(std::string_view text) {
    char first[kTagSearch + 3];
    int n = 0;
    for (std::size_t i = 0; i < text.size() && n < kTagSearch + 3; ++i)
        if (text[i] != ' ')
            first[n++] = text[i];
    for (int at = 0; at <= kTagSearch && at + 3 <= n; ++at)
        if (first[at] == 'A' && first[at + 1] == 'S' && first[at + 2] >= '1' &&
            first[at + 2] <= '5')
            return first[at + 2];
    return 0;
}

} // namespace

bool isBeaconLine(std::string_view text) {
    return beaconTag(text) != 0;
}

bool looksLikeFrameBody(std::string_view text) {
    std::size_t characters = 0;
    std::size_t inHexWords = 0;
    std::size_t digitsInHexWords = 0;
    std::size_t word = 0;
    std::size_t digits = 0;
    bool hex = true;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c != ' ') {
            ++characters;
            ++word;
            hex = hex && std::isxdigit(static_cast<unsigned char>(c));
            digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
            continue;
        }
        if (hex) {
            inHexWords += word;
            digitsInHexWords += digits;
        }
        word = 0;
        digits = 0;
        hex = true;
    }
    return characters > 0 && double(inHexWords) >= kFrameBodyShare * double(characters) &&
           double(digitsInHexWords) >= kFrameBodyDigitShare * double(inHexWords);
}

bool looksLikeBeacon(std::string_view text) {
    return isBeaconLine(text) || looksLikeFrameBody(text);
}

bool isSureBeaconLine(std::string_view text) {
    const char tag = beaconTag(text);
    return (tag != 0 && tag != '1') || looksLikeFrameBody(text);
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
    if (characters < kLeastCharacters || looksLikeBeacon(text))
        return false;
    return sure / double(characters) >= kLeastMeanConfidence;
}

void OtherStations::add(double hz, std::int64_t until) {
    clearNear(hz);
    if (tones_.size() >= kMostTones)
        tones_.erase(tones_.begin());
    tones_.push_back({hz, until});
}

void OtherStations::setAside(double hz, std::int64_t frame) {
    const auto frames =
        static_cast<std::int64_t>(kSetAsideSeconds * ToneTracker::kRate / ToneTracker::kHop);
    add(hz, frame + frames);
    if (std::none_of(ever_.begin(), ever_.end(),
                     [hz](double other) { return sameStation(other, hz); }))
        ever_.push_back(hz);
}

void OtherStations::keepAside(double hz) {
    add(hz, kWholeStream);
}

bool OtherStations::keptAsideNear(double hz) const {
    return std::any_of(tones_.begin(), tones_.end(), [&](const Tone& t) {
        return t.until == kWholeStream && sameStation(t.hz, hz);
    });
}

void OtherStations::clearNear(double hz) {
    std::erase_if(tones_, [hz](const Tone& t) { return sameStation(t.hz, hz); });
}

bool OtherStations::setAsideAt(double hz, std::int64_t frame) const {
    return std::any_of(tones_.begin(), tones_.end(),
                       [&](const Tone& t) { return frame < t.until && sameStation(t.hz, hz); });
}

} // namespace kestavo::audio
