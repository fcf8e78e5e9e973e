// Driving the SatNOGS stand-in from a test: where it listens (from SATNOGS_STANDIN_INFO), its
// control paths (reset, observations, media, faults) and the requests it received.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace kestavo::satnogs::testing {

class StandIn {
public:
    /// Reads the info file; the test fails when there is none.
    StandIn() {
        const char* path = std::getenv("SATNOGS_STANDIN_INFO");
        QFile f(path ? path : "");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "SATNOGS_STANDIN_INFO names no file";
        info_ = QJsonDocument::fromJson(f.readAll()).object();
    }

    QString url() const { return info_["url"].toString(); }
    int refusedPort() const { return info_["refused_port"].toInt(); }
    QString networkToken() const { return info_["network_token"].toString(); }
    QString dbToken() const { return info_["db_token"].toString(); }

    /// Sends a control request; the test fails unless it succeeds.
    QByteArray control(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest request(QUrl(url() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(manager_.sendCustomRequest(request, method, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        EXPECT_TRUE(status >= 200 && status < 300)
            << method.constData() << ' ' << path.toStdString() << ": " << status << ' '
            << answer.constData();
        return answer;
    }

    void reset() { control("POST", "/_standin/reset"); }
    void observations(const QJsonArray& list) {
        control("POST", "/_standin/observations", QJsonDocument(list).toJson());
    }
    void media(const QString& path, const QByteArray& bytes) {
        control("PUT", "/_standin/media/" + path, bytes);
    }
    void fault(const QJsonObject& fault) {
        control("POST", "/_standin/faults", QJsonDocument(fault).toJson());
    }
    void clearFaults() { control("DELETE", "/_standin/faults"); }
    /// Loads frames for SatNOGS DB to serve.
    void telemetry(const QJsonArray& frames) {
        control("POST", "/_standin/telemetry", QJsonDocument(frames).toJson());
    }
    /// Every request received since the last reset, oldest first.
    QJsonArray requests() {
        return QJsonDocument::fromJson(control("GET", "/_standin/requests")).array();
    }
    /// Those whose path begins with `prefix`.
    QJsonArray requestsTo(const QString& prefix) {
        QJsonArray matching;
        for (const QJsonValue& r : requests())
            if (r["path"].toString().startsWith(prefix))
                matching.append(r);
        return matching;
    }

private:
    // The application the network classes need, made before the first of them.
    static bool haveApplication() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "satnogs_fetch_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        return true;
    }

    bool application_ = haveApplication();
    QJsonObject info_;
    QNetworkAccessManager manager_;
};

} // namespace kestavo::satnogs::testing
