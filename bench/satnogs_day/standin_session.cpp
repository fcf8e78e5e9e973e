// Starting and stopping the stand-in through its own launcher, and one request at a time to it.
#include "bench/satnogs_day/standin_session.h"

#include "bench/satnogs_day/observation_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <cstdio>
#include <memory>

namespace kestavo::bench {

namespace {

// How long the launcher may take to bring the server up (Django's start on a busy machine),
// and to stop it (milliseconds).
constexpr int kStartPatienceMs = 90'000;
constexpr int kStopPatienceMs = 30'000;

} // namespace

StandinSession::StandinSession(const QString& python, const QString& script)
    : python_(python), script_(script) {
    infoPath_ = QDir::temp().filePath(
        QStringLiteral("kestavo-satnogs-day-%1.json").arg(QCoreApplication::applicationPid()));
    QProcess start;
    start.start(python_, {script_, "start", "--info", infoPath_});
    if (!start.waitForFinished(kStartPatienceMs) || start.exitCode() != 0) {
        error_ = "the stand-in did not start: " + QString::fromUtf8(start.readAllStandardError());
        return;
    }
    QFile info(infoPath_);
    if (!info.open(QIODevice::ReadOnly)) {
        error_ = "the stand-in wrote no " + infoPath_;
        return;
    }
    url_ = QJsonDocument::fromJson(info.readAll()).object()["url"].toString();
    if (url_.isEmpty())
        error_ = "the stand-in's info file names no address";
}

StandinSession::~StandinSession() {
    if (url_.isEmpty())
        return;
    QProcess stop;
    stop.start(python_, {script_, "stop", "--info", infoPath_});
    stop.waitForFinished(kStopPatienceMs);
    QFile::remove(infoPath_);
}

StandinAnswer StandinSession::send(const QByteArray& method, const QString& pathOrUrl,
                                   const QByteArray& body) {
    const QUrl target = pathOrUrl.startsWith('/') ? QUrl(url_ + pathOrUrl) : QUrl(pathOrUrl);
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      method == "PUT" ? "application/octet-stream" : "application/json");
    std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Link")};
}

bool StandinSession::control(const QByteArray& method, const QString& path,
                             const QByteArray& body) {
    const StandinAnswer a = send(method, path, body);
    if (a.status >= 200 && a.status < 300)
        return true;
    std::fprintf(stderr, "%s %s: %d %s\n", method.constData(), path.toUtf8().constData(), a.status,
                 a.body.left(400).constData());
    return false;
}

QJsonArray StandinSession::requests() {
    return QJsonDocument::fromJson(send("GET", "/_standin/requests").body).array();
}

void startFetch(QProcess& run, const StandinSession& standin, const QString& program,
                const QString& workFolder, const QString& name, int jobs) {
    const QDir work(workFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", work.filePath(name + "-cache"));
    env.insert("XDG_DATA_HOME", work.filePath(name + "-data"));
    env.remove("SATNOGS_NETWORK_TOKEN");
    run.setProcessEnvironment(env);
    run.start(program,
              {"fetch", "--norad", QString::number(kBenchNorad), "--network", standin.url(),
               "--archive", work.filePath(name + ".sqlite"), "--jobs", QString::number(jobs)});
}

} // namespace kestavo::bench
