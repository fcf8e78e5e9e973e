// The settings file conf.ini, beside the executable or in the user's configuration folder:
// the screenshot folder and whether the screenshot button is shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestavo {

/// What conf.ini set. An unset screenshot setting leaves the button as it is (shown).
struct AppConfig {
    QString imagePath;                  // prefix of the screenshot file names; "" by default
    std::optional<bool> showScreenshot; // from the last SCREENSHOT line, if any
};

/// Largest settings file that is read; anything bigger is not a settings file.
inline constexpr qint64 kMaxConfigSize = 1 << 20;

/// The text of a settings file: UTF-8 when the whole file is valid UTF-8 (a leading UTF-8
/// byte-order mark is dropped), otherwise 8-bit text read as Latin-1, mark and all.
QString decodeConfigText(const QByteArray& bytes);

/// Reads the settings from the bytes of a settings file (decoded as decodeConfigText says).
/// Lines end at CR, CR LF or LF. Empty lines, lines beginning with "#" and lines holding a
/// NUL byte are skipped; a line is key "=" value, split at the first "=", with spaces (not
/// tabs) trimmed around both. Keys and the SCREENSHOT value match in any case; IMAGE_PATH
/// keeps the case it is written in. The last line of a key wins.
AppConfig parseConfigText(const QByteArray& bytes);

/// The settings file's path: the folder, a separator, "conf.ini".
QString configPath(const QString& executableFolder);

/// The user's own settings folder: $XDG_CONFIG_HOME/kestavo_cw (~/.config/kestavo_cw).
QString userConfigFolder();

/// The folder whose conf.ini is read: the executable's folder when a conf.ini stands there,
/// otherwise the user's own settings folder (an installed program's folder is not the
/// user's to write).
QString configFolder(const QString& executableFolder);

/// Reads conf.ini from the folder; a missing, unreadable, oversized or special file (a
/// folder, a pipe) gives the defaults.
AppConfig loadConfig(const QString& executableFolder);

} // namespace kestavo
