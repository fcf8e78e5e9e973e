// Addresses on a SatNOGS service.
#include "satnogs/service_url.h"

#include "archive/utc_time.h"

namespace kestavo::satnogs {

QUrl underRoot(const QUrl& root, const QString& path) {
    QUrl url = root;
    QString base = url.path();
    if (!base.endsWith('/'))
        base += '/';
    url.setPath(base + path);
    return url;
}

QString filterTime(std::int64_t ms) {
    std::string text = archive::formatUtc(ms);
    text.erase(19);
    return QString::fromStdString(text + 'Z');
}

} // namespace kestavo::satnogs
