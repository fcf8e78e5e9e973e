#include "app/models/save_whole.h"

#include <QSaveFile>

namespace kestavo {

namespace {

Failure cannotWrite(const QString& path, const QString& reason) {
    return {"cannot write", path.toStdString(), reason.toStdString()};
}

} // namespace

Failure saveWhole(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotWrite(path, file.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return cannotWrite(path, reason);
    }
    if (!file.commit())
        return cannotWrite(path, file.errorString());
    return {};
}

} // namespace kestavo
