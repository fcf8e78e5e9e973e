// Reading channel_limits.ini: a section per channel with its low and high limit.
#include "app/models/channel_limits.h"

#include "app/models/app_config.h"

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
    const QString text = decodeConfigText(bytes);
    const QStringView all(text);
    // The section being read: a channel, none yet (-1), or a bad one (-2).
    constexpr int kNoSection = -1;
    constexpr int kBadSection = -2;
    int section = kNoSection;
    std::array<int, kChannelCount> sectionLine{}; // where each channel's section began
    int lineNo = 0;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != u'\r' && all[end] != u'\n')
            ++end;
        const QStringView line = all.sliced(start, end - start).trimmed();
        ++lineNo;
        if (end < all.size() && all[end] == u'\r' && end + 1 < all.size() && all[end + 1] == u'\n')
            ++end;
        start = end + 1;

        const auto warn = [&](const QString& what) {
            file.warnings << QStringLiteral("line %1: %2").arg(lineNo).arg(what);
        };
        if (line.isEmpty() || line.front() == u'#' || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            if (line.back() != u']') {
                warn(QStringLiteral("'%1' is no section header").arg(line));
                section = kBadSection;
                continue;
            }
            const auto channel = channelOfSection(line.sliced(1, line.size() - 2).trimmed());
            if (!channel) {
                warn(QStringLiteral("'%1' names no channel 0 to 28; its keys are passed over")
                         .arg(line));
                section = kBadSection;
                continue;
            }
            section = *channel;
            sectionLine[static_cast<std::size_t>(section)] = lineNo;
            continue;
        }
        if (section == kBadSection)
            continue; // reported with its header
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            warn(QStringLiteral("'%1' is no key = value").arg(line));
            continue;
        }
        if (section == kNoSection) {
            warn(QStringLiteral("'%1' stands before any [channel N] section").arg(line));
            continue;
        }
        const QStringView key = line.first(eq).trimmed();
        const QStringView value = line.sliced(eq + 1).trimmed();
        ChannelLimit& limit = file.limits[static_cast<std::size_t>(section)];
        std::optional<double>* target = nullptr;
        if (key.compare(u"low", Qt::CaseInsensitive) == 0)
            target = &limit.low;
        else if (key.compare(u"high", Qt::CaseInsensitive) == 0)
            target = &limit.high;
        if (!target) {
            warn(QStringLiteral("'%1' is neither low nor high").arg(key));
            continue;
        }
        const auto number = numberOf(value);
        if (!number) {
            warn(QStringLiteral("'%1' is not a number").arg(value));
            continue;
        }
        *target = number;
    }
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
