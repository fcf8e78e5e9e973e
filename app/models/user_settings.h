// The user's own settings of the program, apart from conf.ini: what the window remembers
// between runs (the Listen panel's input, the satellite fetched from SatNOGS), in
// $XDG_CONFIG_HOME/kestavo_cw/kestavo_cw.ini.
#pragma once

#include <QSettings>

namespace kestavo {

inline QSettings userSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestavo_cw"),
                     QStringLiteral("kestavo_cw"));
}

} // namespace kestavo
