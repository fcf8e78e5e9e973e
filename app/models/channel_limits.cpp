// Reading channel_limits.ini: a section per channel with its low and high limit. Read with
// the settings files' own line reader, not QSettings: each warning names its line, whereas
// QSettings numbers no lines, drops a line without "=" in silence, reads on under a header
// without "]", and keeps "low" and "LOW" apart.
#include "app/models/channel_limits.h"

#include "app/models/app_config.h"
#include "base/ini/settings_lines.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <cmath>

namespace kestavo {

bool outsideLimits(const ChannelLimits& limits, int channel, double value) {
    if (channel < 0 || channel >= kChannelCount || std::isnan(value))
        return false;
    const ChannelLimit& l = limits[static_cast<std::size_t>(channel)];
    return (l.low && value < *l.low) || (l.high && value > *l.high);
}

namespace {

// The channel a section header names ("[channel 23]"), or nothing.
std::optional<int> channelOfSection(QStringView name) {
    const QStringView word = u"channel";
    if (!name.startsWith(word, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView number = name.sliced(word.size()).trimmed();
    if (number.isEmpty() || number.size() > 2)
        return std::nullopt;
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int channel = number.toInt();
    if (channel >= kChannelCount || number.size() != QString::number(channel).size())
        return std::nullopt;
    return channel;
}

// A finite number in C notation ("3.5", "-12", "1e3"), or nothing.
std::optional<double> numberOf(QStringView text) {
    bool ok = false;
    const double v = text.toDouble(&ok); // QStringView::toDouble reads the C locale
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

ChannelLimitsFile parseChannelLimits(const QByteArray& bytes) {
    ChannelLimitsFile file;
    // The section being read: a channel, none yet (-1), or a bad one (-2).
    constexpr int kNoSection = -1;
    constexpr int kBadSection = -2;
    int section = kNoSection;
    std::array<int, kChannelCount> sectionLine{}; // where each channel's section began
    forEachLine(decodeConfigText(bytes), [&](int lineNo, QStringView text) {
        const auto warn = [&](const QString& what) {
            file.warnings << QStringLiteral("line %1: %2").arg(lineNo).arg(what);
        };
        const IniLine line = readIniLine(text);
        switch (line.kind) {
        case IniLine::Kind::Nothing:
            return;
        case IniLine::Kind::Unclosed:
            warn(QStringLiteral("'%1' is no section header").arg(line.text));
            section = kBadSection;
            return;
        case IniLine::Kind::Section:
            if (const auto channel = channelOfSection(line.name)) {
                section = *channel;
                sectionLine[static_cast<std::size_t>(section)] = lineNo;
            } else {
                warn(QStringLiteral("'%1' names no channel 0 to 28; its keys are passed over")
                         .arg(line.text));
                section = kBadSection;
            }
            return;
        case IniLine::Kind::Entry:
        case IniLine::Kind::NoEntry:
            break;
        }
        if (section == kBadSection)
            return; // reported with its header
        if (line.kind == IniLine::Kind::NoEntry) {
            warn(QStringLiteral("'%1' is no key = value").arg(line.text));
            return;
        }
        if (section == kNoSection) {
            warn(QStringLiteral("'%1' stands before any [channel N] section").arg(line.text));
            return;
        }
        ChannelLimit& limit = file.limits[static_cast<std::size_t>(section)];
        std::optional<double>* target = nullptr;
        if (line.name.compare(u"low", Qt::CaseInsensitive) == 0)
            target = &limit.low;
        else if (line.name.compare(u"high", Qt::CaseInsensitive) == 0)
            target = &limit.high;
        if (!target) {
            warn(QStringLiteral("'%1' is neither low nor high").arg(line.name));
            return;
        }
        const auto number = numberOf(line.value);
        if (!number) {
            warn(QStringLiteral("'%1' is not a number").arg(line.value));
            return;
        }
        *target = number;
    });
    for (int c = 0; c < kChannelCount; ++c) {
        ChannelLimit& limit = file.limits[static_cast<std::size_t>(c)];
        if (limit.low && limit.high && *limit.low > *limit.high) {
            file.warnings << QStringLiteral("line %1: channel %2's low %3 lies above its high "
                                            "%4; both are passed over")
                                 .arg(sectionLine[static_cast<std::size_t>(c)])
                                 .arg(c)
                                 .arg(*limit.low)
                                 .arg(*limit.high);
            limit = {};
        }
    }
    return file;
}

QString channelLimitsPath() {
    return userConfigFolder() + QStringLiteral("/channel_limits.ini");
}

ChannelLimitsFile loadChannelLimits(const QString& path) {
    ChannelLimitsFile result;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return result;
    QByteArray bytes;
    // Only a regular file: opening a pipe or a device of that name could wait forever.
    QFile file(path);
    if (!info.isFile())
        result.warnings << QStringLiteral("it is not a regular file");
    else if (info.size() > kMaxLimitsFileBytes)
        result.warnings << QStringLiteral("it is larger than %1 bytes").arg(kMaxLimitsFileBytes);
    else if (!file.open(QIODevice::ReadOnly))
        result.warnings << file.errorString();
    else
        result = parseChannelLimits(file.read(kMaxLimitsFileBytes));
    for (QString& w : result.warnings) {
        w = QStringLiteral("%1: %2").arg(path, w);
        qWarning().noquote() << "channel limits:" << w;
    }
    return result;
}

} // namespace kestavo
