// Telling the beacon from other stations: a line heard clearly in plain text, without a
// beacon tag, comes from another station (a contact, a call sign sent again and again).
// Its tone is then set aside for a while, so that the tracker may follow another keyed
// tone in the band; while no other one is there, the set-aside station is still heard.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestavo::audio {

/// True when a heard line begins with a beacon tag ("AS1" to "AS5"; blanks aside), or has
/// one after a single stray character ("NAS4 ...").
bool isBeaconLine(std::string_view text);

/// True when most of a line's characters are in words made only of hex digits, a fair share
/// of them decimal digits: the body of a beacon frame whose tag was lost ("05 C0 DD DC 70",
/// "E2B9EE4FD0"), not a call made of hex letters ("CQ DE A1EE A1EE K").
bool looksLikeFrameBody(std::string_view text);

/// True when a heard line is the beacon's sending: a beacon line or a frame's body.
bool looksLikeBeacon(std::string_view text);

/// True when a heard line is surely the beacon's: a frame ("AS2" to "AS5" and its fields, or
/// a frame's body). A free-text tag is not enough: the grammar expects a tag, and reads one
/// into the first characters of a line heard badly.
bool isSureBeaconLine(std::string_view text);

/// True when a heard line (its text and each character's confidence) is plainly another
/// station's: long and sure enough, and not the beacon's (looksLikeBeacon).
bool isOtherStationLine(std::string_view text, const std::vector<float>& confidence);

/// True when two tones (Hz) lie near enough to be one station's: its drift and the
/// tracker's jitter.
bool sameStation(double hz, double otherHz);

/// The tones of other stations, each set aside up to some frame of the tracker.
class OtherStations {
public:
    /// Sets aside the tone `hz` from frame `frame` on, for a few minutes.
    void setAside(double hz, std::int64_t frame);
    /// Sets aside the tone `hz` for the whole stream (it was heard to be another station's
    /// when the stream was heard before).
    void keepAside(double hz);
    /// The beacon was heard at `hz`: no tone near it stays set aside.
    void clearNear(double hz);
    /// True when `hz` lies near a tone set aside at `frame`.
    bool setAsideAt(double hz, std::int64_t frame) const;
    /// True when `hz` lies near a tone kept aside for the whole stream.
    bool keptAsideNear(double hz) const;
    /// Every tone set aside by `setAside` so far, once each (within the reach of a tone).
    const std::vector<double>& everSetAside() const { return ever_; }

private:
    struct Tone {
        double hz;
        std::int64_t until;
    };
    std::vector<Tone> tones_;
    std::vector<double> ever_;
    /// Sets aside `hz` up to frame `until`, in place of any tone near it; the oldest gives way
    /// when there are too many.
    void add(double hz, std::int64_t until);
};

} // namespace kestavo::audio
