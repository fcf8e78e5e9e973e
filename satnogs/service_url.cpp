// Addresses on a SatNOGS service.
#include "satnogs/service_url.h"

#include "archive/time/utc_time.h"

#include <QHostAddress>

namespace kestavo::satnogs {

std::optional<QUrl> serviceRoot(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QUrl underRoot(const QUrl& root, const QString& path) {
    QUrl url = root;
    QString base = url.path();
    if (!base.endsWith('/'))
        base += '/';
    url.setPath(base + path);
    return url;
}

bool keyMayGoTo(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    const QString host = url.host().toLower();
    return host == "localhost" || QHostAddress(host).isLoopback();
}

QString filterTime(std::int64_t ms) {
    std::string text = archive::formatUtc(ms);
    text.erase(19);
    return QString::fromStdString(text + 'Z');
}

} // namespace kestavo::satnogs
