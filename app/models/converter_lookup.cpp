#include "app/models/converter_lookup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef KESTAVO_LIBEXEC_FROM_BIN
#define KESTAVO_LIBEXEC_FROM_BIN "../libexec/kestavo_cw"
#endif

namespace kestavo {

namespace {

const QString kConverterName = QStringLiteral("nconvert");

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString findConverter(const QString& executableFolder) {
    const QDir folder(executableFolder);
    for (const QString& candidate :
         {folder.filePath(kConverterName),
          QDir::cleanPath(
              folder.filePath(QStringLiteral(KESTAVO_LIBEXEC_FROM_BIN "/") + kConverterName))})
        if (isExecutableFile(candidate))
            return candidate;
    return QStandardPaths::findExecutable(kConverterName);
}

} // namespace kestavo
