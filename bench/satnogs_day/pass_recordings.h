// The recordings of a day of passes for the SatNOGS benchmark: each pass the beacon's random
// lines as a SatNOGS station records them (48 kHz, low-pass, fast AGC, clipped), written as
// Ogg Vorbis with the lines sent beside it. They are kept between runs: making them is never
// timed.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace kestavo::bench {

/// One pass's recording and what was sent in it.
struct PassRecording {
    QString path;                  ///< the Ogg Vorbis file
    std::vector<std::string> sent; ///< the beacon lines, in order
    double seconds = 0;            ///< the recording's length
};

/// Pass `index` (0, 1, ...) of `minutes` minutes, from `folder` when it was made before,
/// else made now and kept there; `madeNow` tells which. Empty path, with `error` set, when it
/// cannot be written.
PassRecording passRecording(const QString& folder, int index, int minutes, bool& madeNow,
                            std::string& error);

} // namespace kestavo::bench
