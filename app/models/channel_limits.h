// The operator's limits of each channel, from channel_limits.ini in the user's settings
// folder: the values outside them are shown in red by the telemetry history window.
#pragma once

#include "decode/telemetry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kestavo {

/// The lowest and highest value of a channel that are still in order (both inclusive);
/// either may be absent.
struct ChannelLimit {
    std::optional<double> low;
    std::optional<double> high;
};

/// The limits of the 29 channels, indexed by channel number; none by default.
using ChannelLimits = std::array<ChannelLimit, kChannelCount>;

/// True when the value lies below the channel's low limit or above its high one. A channel
/// outside 0 to 28, a channel without limits or a value that is not a number is never
/// outside.
bool outsideLimits(const ChannelLimits& limits, int channel, double value);

/// The limits read from a file, and one warning per entry that was passed over.
struct ChannelLimitsFile {
    ChannelLimits limits{};
    QStringList warnings;
};

/// Reads the text of a limits file (UTF-8, lines ending in LF, CR LF or CR):
///
///     # comment (also after ";")
///     [channel 23]
///     low = 3.5
///     high = 4.3
///
/// A section names a channel by its number, 0 to 28; `low` and `high` are numbers with a
/// "." as decimal separator, in the channel's unit. Keys and the word "channel" match in
/// any case; blanks around names and values do not matter. A later line overrides an
/// earlier one. Passed over with a warning that names the line: a section that names no
/// channel (and every key in it), a key outside a section, a key other than low and high, a
/// value that is not a finite number, and both limits of a channel whose low lies above its
/// high.
ChannelLimitsFile parseChannelLimits(const QByteArray& text);

/// $XDG_CONFIG_HOME/kestavo_cw/channel_limits.ini (~/.config/kestavo_cw/channel_limits.ini).
QString channelLimitsPath();

/// Largest limits file that is read (bytes); a file of 29 channels' limits with comments
/// takes a few kilobytes, so anything near this size is no limits file.
inline constexpr qint64 kMaxLimitsFileBytes = 1 << 20;

/// Reads the limits file at `path`. A missing file gives no limits and no warning; an
/// unreadable, oversized or special file (a folder, a pipe) gives no limits and a warning.
/// Every warning is also written to the Qt log, with the file's name.
ChannelLimitsFile loadChannelLimits(const QString& path);

} // namespace kestavo
