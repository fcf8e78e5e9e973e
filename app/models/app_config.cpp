#include "app/models/app_config.h"

#include "base/ini/settings_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace kestavo {

namespace {

QStringView trimSpaces(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.sliced(b, e - b);
}

void applyLine(QStringView line, AppConfig& config) {
    if (line.isEmpty() || line.front() == u'#')
        return;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return;
    const QString key = trimSpaces(line.first(eq)).toString().toUpper();
    const QStringView value = trimSpaces(line.sliced(eq + 1));
    if (key == u"IMAGE_PATH")
        config.imagePath = value.toString();
    else if (key == u"SCREENSHOT")
        config.showScreenshot = value.compare(u"YES", Qt::CaseInsensitive) == 0;
}

} // namespace

QString decodeConfigText(const QByteArray& bytes) {
    const QByteArrayView utf8Bom("\xEF\xBB\xBF");
    const QByteArrayView body =
        bytes.startsWith(utf8Bom) ? QByteArrayView(bytes).sliced(utf8Bom.size()) : bytes;
    // Stateless: a sequence cut off at the end of the file is an error, not left pending.
    // Any further U+FEFF is text and is kept.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

AppConfig parseConfigText(const QByteArray& bytes) {
    AppConfig config;
    forEachLine(decodeConfigText(bytes), [&](int, QStringView line) {
        // A NUL byte makes its line unusable; the other lines still count.
        if (!line.contains(QChar(u'\0')))
            applyLine(line, config);
    });
    return config;
}

QString configPath(const QString& executableFolder) {
    return executableFolder + QDir::separator() + QStringLiteral("conf.ini");
}

QString userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestavo_cw");
}

QString configFolder(const QString& executableFolder) {
    if (QFileInfo::exists(configPath(executableFolder)))
        return executableFolder;
    return userConfigFolder();
}

AppConfig loadConfig(const QString& executableFolder) {
    // Only a regular file: opening a pipe or a device of that name could wait forever.
    const QString path = configPath(executableFolder);
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigSize)
        return {};
    const QByteArray bytes = file.read(kMaxConfigSize + 1);
    if (bytes.size() > kMaxConfigSize)
        return {};
    return parseConfigText(bytes);
}

} // namespace kestavo
