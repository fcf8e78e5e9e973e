// The settings file conf.ini beside the executable: the screenshot folder and whether the
// screenshot button is shown.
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

/// Reads the settings from the bytes of a settings file (8-bit text, read as Latin-1).
/// Lines end at CR, CR LF or LF. Empty lines and lines beginning with "#" are skipped;
/// a line is key "=" value, split at the first "=", with spaces (not tabs) trimmed around
/// both. Keys and the SCREENSHOT value match in any case; IMAGE_PATH keeps the case it is
/// written in. The last line of a key wins. Text with a NUL byte is not a settings file.
AppConfig parseConfigText(const QByteArray& bytes);

/// The settings file's path: the folder, a separator, "conf.ini".
QString configPath(const QString& executableFolder);

/// Reads conf.ini from the folder; a missing, unreadable, oversized or binary file gives the
/// defaults.
AppConfig loadConfig(const QString& executableFolder);

} // namespace kestavo
