// The local SatNOGS stand-in for a benchmark: started in the background on a state folder of
// its own, driven through its control paths, and stopped when the session ends.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>

namespace kestavo::bench {

/// An answer to one request made by the benchmark itself.
struct StandinAnswer {
    int status = 0; ///< HTTP status; 0 when there was no answer
    QByteArray body;
    QByteArray link; ///< the Link header
};

class StandinSession {
public:
    /// Starts the stand-in (`python` running `script`); ok() tells whether it answers.
    StandinSession(const QString& python, const QString& script);
    /// Stops it and removes its state folder.
    ~StandinSession();
    StandinSession(const StandinSession&) = delete;
    StandinSession& operator=(const StandinSession&) = delete;

    bool ok() const { return !url_.isEmpty(); }
    /// Why it could not be started.
    const QString& error() const { return error_; }
    const QString& url() const { return url_; }

    /// A request to any path of the stand-in; `body` is sent as JSON, or as raw bytes for PUT.
    StandinAnswer send(const QByteArray& method, const QString& pathOrUrl,
                       const QByteArray& body = {});
    /// A control request; false (with the answer told on standard error) unless it succeeds.
    bool control(const QByteArray& method, const QString& path, const QByteArray& body = {});
    /// Every request received since the last reset, oldest first, as the stand-in records them.
    QJsonArray requests();

private:
    QString python_;
    QString script_;
    QString infoPath_;
    QString url_;
    QString error_;
    QNetworkAccessManager manager_;
};

/// Starts `program` (kestavo_satnogs) fetching the benchmark's satellite from `standin` on
/// `jobs` threads, without a key, into the archive `<workFolder>/<name>.sqlite`, its audio
/// cache and list budget in folders of their own under `workFolder` named after `name`.
void startFetch(QProcess& run, const StandinSession& standin, const QString& program,
                const QString& workFolder, const QString& name, int jobs);

} // namespace kestavo::bench
