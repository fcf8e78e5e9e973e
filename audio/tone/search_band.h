// The band in which the beacon's tone is looked for, and the waterfall shows: from the
// lowest tone a receiver's audio passes cleanly to the top of a 3 kHz SSB filter with room
// for a tuning error.
#pragma once

namespace kestavo::audio {

inline constexpr double kLowestToneHz = 200;
inline constexpr double kHighestToneHz = 3500;

} // namespace kestavo::audio
