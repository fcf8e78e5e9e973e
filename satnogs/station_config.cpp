// Reading satnogs.ini, line by line.
#include "satnogs/station_config.h"

#include "archive/archive_path.h"
#include "base/ini/settings_lines.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kestavo::satnogs {

namespace {

/// The permission bits of group and others: any of them set lets someone other than the
/// owner read (or change) the file, and a key must be the owner's alone.
constexpr mode_t kGroupAndOthers = 077;

std::optional<double> degrees(const QString& text, double limit) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) && std::fabs(v) <= limit ? std::optional<double>(v)
                                                           : std::nullopt;
}

} // namespace

std::string defaultConfigPath() {
    return archive::xdgPath("XDG_CONFIG_HOME", ".config", "kestavo_cw/satnogs.ini");
}

Failure readStationConfig(const std::string& path, StationConfig& out) {
    out = {};
    QFile file(QString::fromStdString(path));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {"cannot read", path, file.errorString().toStdString()};
    int number = 0;
    // Lines end at LF alone, as they always have here: a lone CR stays in the line it is in.
    while (!file.atEnd()) {
        ++number;
        const QString text = QString::fromUtf8(file.readLine());
        const IniLine line = readIniLine(text);
        const std::string at = path + " line " + std::to_string(number);
        if (line.kind == IniLine::Kind::Nothing ||
            (line.kind == IniLine::Kind::Section &&
             line.name.compare(u"satnogs", Qt::CaseInsensitive) == 0))
            continue;
        QStringView key = line.name;
        if (line.kind != IniLine::Kind::Entry) {
            // A line without "=" is no setting; a heading other than [satnogs], closed or
            // not, is refused as the setting its "=" names ("[a = b" names "[a").
            const qsizetype eq = line.text.indexOf(u'=');
            if (eq < 0)
                return {{}, at, "not a setting (name = value)"};
            key = line.text.first(eq).trimmed();
        }
        const QString name = key.toString().toLower();
        const QString value = line.value.toString();
        if (name == "callsign") {
            out.callsign = value.toStdString();
        } else if (name == "latitude" || name == "longitude") {
            const bool lat = name == "latitude";
            const auto v = degrees(value, lat ? 90 : 180);
            if (!v)
                return {{},
                        at,
                        name.toStdString() + " needs decimal degrees from " +
                            (lat ? "-90 to 90" : "-180 to 180")};
            (lat ? out.latitude : out.longitude) = v;
        } else if (name == "token") {
            out.token = value.toUtf8();
        } else {
            return {{},
                    at,
                    "unknown setting '" + name.toStdString() +
                        "' (callsign, latitude, longitude or token)"};
        }
    }
    if (!out.token.isEmpty()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return {"cannot read", path, std::strerror(errno)};
        if ((st.st_mode & kGroupAndOthers) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            out = {};
            return {{},
                    path + " holds a SatNOGS DB key but others may read it (mode " + mode + ")",
                    "make it yours alone with chmod 600 " + path};
        }
    }
    return {};
}

} // namespace kestavo::satnogs
