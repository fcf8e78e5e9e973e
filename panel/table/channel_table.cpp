#include "panel/table/channel_table.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace kestavo {

using D = DisplayKind;
using G = ChannelGroup;

const std::array<ChannelInfo, kChannelCount> ChannelTable{{
    {"CW count", "", G::AS2, D::Count},
    {"Charging Status", "", G::AS2, D::ChargeFlag},
    {"Main OBC Resets", "", G::AS2, D::HoursMinutes},
    {"Battery Volt", "V", G::AS2, D::TwoDecimals},
    {"Satellite Mode", "", G::AS2, D::ModeFlag},
    {"MainOBC Status", "", G::AS3, D::OnOffFlag},
    {"MissOBC Status", "", G::AS3, D::OnOffFlag},
    {"RX Status", "", G::AS3, D::OnOffFlag},
    {"Batt Heater", "", G::AS3, D::OnOffFlag},
    {"Battery Volt", "V", G::AS3, D::TwoDecimals},
    {"Satellite Mode", "", G::AS3, D::ModeFlag},
    {"MainOBC Curr", "mA", G::AS4, D::TwoDecimals},
    {"MissOBC Curr", "mA", G::AS4, D::TwoDecimals},
    {"PowOBC Curr", "mA", G::AS4, D::TwoDecimals},
    {"RX Curr", "mA", G::AS4, D::TwoDecimals},
    {"CW Curr", "mA", G::AS4, D::TwoDecimals},
    {"TX Curr", "mA", G::AS4, D::TwoDecimals},
    {"Heater Curr", "mA", G::AS4, D::TwoDecimals},
    {"Bus Curr", "mA", G::AS4, D::TwoDecimals},
    {"Battery Curr", "mA", G::AS4, D::TwoDecimals},
    {"Solar Curr", "mA", G::AS4, D::TwoDecimals},
    {"Battery Volt", "V", G::AS4, D::TwoDecimals},
    {"Satellite Mode", "", G::AS4, D::ModeFlag},
    {"Battery Volt", "V", G::AS5, D::TwoDecimals},
    {"Bus Volt", "V", G::AS5, D::TwoDecimals},
    {"Batt Temp 1", "C", G::AS5, D::TwoDecimals},
    {"Batt Temp 2", "C", G::AS5, D::TwoDecimals},
    {"Batt Temp 3", "C", G::AS5, D::TwoDecimals},
    {"Satellite Mode", "", G::AS5, D::ModeFlag},
}};

const char* groupFrameCaption(ChannelGroup g) {
    constexpr std::array<const char*, kGroupCount> captions{"AS2 Time", "AS3 Status", "AS4 Current",
                                                            "AS5 Voltage"};
    return captions[static_cast<int>(g)];
}

namespace {

// The value rounded to the nearest 32-bit integer, ties to even.
std::optional<std::int32_t> wholeValue(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value);
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

int put(char* buf, std::string_view text) {
    std::memcpy(buf, text.data(), text.size());
    return static_cast<int>(text.size());
}

int putInt(char* buf, std::int32_t v) {
    return static_cast<int>(std::to_chars(buf, buf + 12, v).ptr - buf);
}

} // namespace

int formatChannelValueTo(DisplayKind kind, double value, char* buf) {
    if (kind == D::TwoDecimals) {
        if (!std::isfinite(value))
            return 0;
        auto res = std::to_chars(buf, buf + kDisplayBufferSize, value, std::chars_format::fixed, 2);
        int len = static_cast<int>(res.ptr - buf);
        // A negative value that rounds to zero is shown without its sign.
        if (std::string_view(buf, static_cast<std::size_t>(len)) == "-0.00")
            return put(buf, "0.00");
        return len;
    }
    const auto whole = wholeValue(value);
    if (!whole)
        return 0;
    const std::int32_t b = *whole;
    switch (kind) {
    case D::Count:
        return putInt(buf, b);
    case D::ChargeFlag:
        return put(buf, b == 0 ? "CHARG" : "DISCHARG");
    case D::HoursMinutes: {
        int len = putInt(buf, b >> 8);
        buf[len++] = 'h';
        len += putInt(buf + len, b & 0xFF);
        buf[len++] = 'm';
        return len;
    }
    case D::ModeFlag:
        return put(buf, b == 0 ? "NORM" : "HIBERNAT");
    case D::OnOffFlag:
        return put(buf, b == 0 ? "OFF" : "ON");
    case D::TwoDecimals:
        break;
    }
    return 0;
}

std::optional<QString> formatChannelValue(DisplayKind kind, double value,
                                          QStringView decimalSeparator) {
    char buf[kDisplayBufferSize];
    const int len = formatChannelValueTo(kind, value, buf);
    if (len == 0)
        return std::nullopt;
    QString text = QString::fromLatin1(buf, len);
    if (kind == D::TwoDecimals)
        text.replace(u'.', decimalSeparator.toString());
    return text;
}

QString chartTitle(QStringView caption, QStringView unit) {
    qsizetype end = caption.size();
    while (end > 0 && caption[end - 1] == u' ')
        --end;
    QString title = caption.first(end).toString();
    if (!unit.isEmpty()) {
        title += u" [";
        title += unit;
        title += u']';
    }
    return title;
}

} // namespace kestavo
