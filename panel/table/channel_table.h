// What each of the 29 channels is called, its unit, and how its value is shown.
#pragma once

#include "decode/telemetry.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace kestavo {

/// How a channel value becomes the text of its value box.
enum class DisplayKind : std::uint8_t {
    Count,
    ChargeFlag,
    HoursMinutes,
    TwoDecimals,
    ModeFlag,
    OnOffFlag
};

/// One row of the channel table.
struct ChannelInfo {
    const char* caption;
    const char* unit; // "" for a channel without a unit
    ChannelGroup group;
    DisplayKind display;
};

/// The channel table, indexed by channel number 0 to 28.
extern const std::array<ChannelInfo, kChannelCount> ChannelTable;

/// Caption of a group's frame in the panel ("AS2 Time" and so on).
const char* groupFrameCaption(ChannelGroup g);

/// Room that formatChannelValueTo needs.
inline constexpr int kDisplayBufferSize = 400;

/// Writes the text of a value box with "." as decimal separator into buf (kDisplayBufferSize
/// chars); returns its length, or 0 when the value cannot be shown.
int formatChannelValueTo(DisplayKind kind, double value, char* buf);

/// The text of a value box for a channel value. All kinds but TwoDecimals work on the value
/// rounded to a 32-bit integer (ties to even); a value outside that range gives nothing.
/// TwoDecimals writes "0.00" style text with the given decimal separator and no grouping.
std::optional<QString> formatChannelValue(DisplayKind kind, double value,
                                          QStringView decimalSeparator = u".");

/// The chart title of a channel: the caption without trailing blanks, then " [unit]" when
/// the unit is not empty.
QString chartTitle(QStringView caption, QStringView unit);

} // namespace kestavo
