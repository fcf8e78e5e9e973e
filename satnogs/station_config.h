// The operator's SatNOGS settings in satnogs.ini: the callsign and position that frames are
// submitted under, and the SatNOGS DB API key. A file holding a key is read only when no one
// but its owner may read it.
#pragma once

#include "base/failure.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace kestavo::satnogs {

/// What satnogs.ini holds; each setting absent when the file does not give it.
struct StationConfig {
    std::string callsign;
    std::optional<double> latitude;  ///< decimal degrees, north positive
    std::optional<double> longitude; ///< decimal degrees, east positive
    QByteArray token;                ///< the SatNOGS DB API key; empty for none
};

/// $XDG_CONFIG_HOME/kestavo_cw/satnogs.ini, or ~/.config/kestavo_cw/satnogs.ini when that
/// variable is unset or not absolute; empty when neither it nor HOME gives a folder.
std::string defaultConfigPath();

/// Reads `path`: lines "name = value" (callsign, latitude, longitude, token), blank lines,
/// comments starting with '#' or ';' and a "[satnogs]" heading (in any case, blanks allowed
/// within its brackets), each line ended by LF alone. A missing file gives empty settings. A
/// failure, never quoting the key, for a file that cannot be read ("cannot read" it), a line
/// that is none of these or a value out of range (the file's line and what is wrong with it),
/// or a file holding a key that its group or others may read (the file and its mode, the
/// reason how to make it its owner's alone; `out` is left empty).
Failure readStationConfig(const std::string& path, StationConfig& out);

} // namespace kestavo::satnogs
