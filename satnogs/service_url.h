// Addresses on a SatNOGS service: the service's root as the operator gives it, a path under
// it, where a key may go, and a UTC time as the services' filters read it.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace kestavo::satnogs {

/// A service's root as given (an option, the environment): an http or https address with a
/// host, no user, nothing after its path, strictly written; nothing otherwise.
std::optional<QUrl> serviceRoot(const QString& text);

/// `path` (such as "api/telemetry/") under `root`, whatever the root's own path ends in.
QUrl underRoot(const QUrl& root, const QString& path);

/// Whether an API key may be sent to `url`: over https, or over plain http only to this
/// machine (a loopback address, as a local stand-in or mirror has). Over plain http to any
/// other host the key would cross the network in the clear.
bool keyMayGoTo(const QUrl& url);

/// "2025-12-20T07:03:55Z": whole seconds, as a filter reads them (a fraction would be refused
/// by older servers).
QString filterTime(std::int64_t ms);

} // namespace kestavo::satnogs
