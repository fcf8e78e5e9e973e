// One request at a time, each waited for in a local event loop, tried again as the server's
// answer allows; every loop also looks at the cancel flag now and then.
#include "satnogs/http_client.h"

#include "satnogs/service_url.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <chrono>

namespace kestavo::satnogs {

namespace {

/// The longest part of an error answer's body quoted in a message (characters): a DRF
/// "detail" is one sentence; an HTML error page is not quoted at all.
constexpr qsizetype kDetailChars = 200;

// What an error answer says: a DRF {"detail": "..."} or [{"error": "..."}], else nothing.
std::string detailOf(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QString detail;
    if (doc.isObject())
        detail = doc.object()["detail"].toString();
    else if (doc.isArray())
        detail = doc.array().at(0).toObject()["error"].toString();
    detail = detail.simplified().left(kDetailChars);
    return detail.isEmpty() ? std::string() : ": " + detail.toStdString();
}

// A failure at `url`, said with the address and why.
Failure failedAt(const QUrl& url, std::string why) {
    return {{}, url.toDisplayString(QUrl::RemoveUserInfo).toStdString(), std::move(why)};
}

Failure cannotWrite(const QFile& file) {
    return {"cannot write", file.fileName().toStdString(), file.errorString().toStdString()};
}

HttpResult cancelledAt(const QUrl& url) {
    HttpResult r;
    r.cancelled = true;
    r.failure = failedAt(url, "cancelled");
    return r;
}

// Calls `onCancel` once the flag is set, looking every kCancelPollMs while the caller's event
// loop runs.
void watchCancel(QTimer& poll, const std::atomic<bool>* cancel,
                 const std::function<void()>& onCancel) {
    if (!cancel)
        return;
    poll.setInterval(kCancelPollMs);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, cancel, onCancel] {
        if (!cancel->load())
            return;
        poll.stop();
        onCancel();
    });
    poll.start();
}

} // namespace

bool pauseFor(std::int64_t ms, const std::atomic<bool>* cancel) {
    if (isCancelled(cancel))
        return false;
    if (ms <= 0)
        return true;
    QEventLoop loop;
    // Precise: a coarse timer may end up to 5 % early, and a wait the server asked for must
    // not end before its time.
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QTimer poll;
    watchCancel(poll, cancel, [&loop] { loop.quit(); });
    loop.exec();
    return !isCancelled(cancel);
}

HttpClient::HttpClient(int stallTimeoutMs, NoticeSink notice, const std::atomic<bool>* cancel)
    : stallTimeoutMs_(stallTimeoutMs), notice_(std::move(notice)), cancel_(cancel) {}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::getPage(const QUrl& url, const QByteArray& key) {
    if (!key.isEmpty() && !keyMayGoTo(url)) {
        HttpResult refused;
        refused.failure = failedAt(url, "not asked: an API key goes only over https (or to this "
                                        "machine), and this address is plain http");
        return refused;
    }
    return run(url, key, {});
}

HttpResult HttpClient::postForm(const QUrl& url, const QByteArray& form) {
    return run(url, {}, {}, &form);
}

HttpResult HttpClient::download(const QUrl& url, const QString& path) {
    return run(url, {}, path);
}

HttpResult HttpClient::run(const QUrl& url, const QByteArray& key, const QString& path,
                           const QByteArray* form) {
    int failures = 0;
    int throttled = 0;
    std::int64_t backoffMs = kFirstBackoffMs;
    for (;;) {
        if (cancelled())
            return cancelledAt(url);
        if (path.isEmpty() && !form && pageGate_ && !pageGate_())
            return cancelledAt(url);
        Attempt a = once(url, key, path, form);
        if (a.next == Next::Done)
            return a.result;
        if (a.next == Next::Throttled) {
            if (++throttled > kThrottleWaits) {
                a.result.failure = failedAt(url, "still throttled (HTTP 429) after waiting " +
                                                     std::to_string(kThrottleWaits) + " times");
                return a.result;
            }
            if (notice_)
                notice_("the server throttles requests (HTTP 429): waiting " +
                        std::to_string(a.waitMs / 1000) + " s as it asks");
            if (!pauseFor(a.waitMs, cancel_))
                return cancelledAt(url);
            continue;
        }
        if (++failures >= kAttempts) {
            a.why.reason += " (tried " + std::to_string(kAttempts) + " times)";
            a.result.failure = std::move(a.why);
            return a.result;
        }
        if (notice_)
            notice_(a.why.message() + "; trying again in " + std::to_string(backoffMs / 1000) +
                    " s");
        if (!pauseFor(backoffMs, cancel_))
            return cancelledAt(url);
        backoffMs *= 2;
    }
}

HttpClient::Attempt HttpClient::once(const QUrl& url, const QByteArray& key, const QString& path,
                                     const QByteArray* form) {
    Attempt a;
    HttpResult& r = a.result;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         path.isEmpty() ? QNetworkRequest::ManualRedirectPolicy
                                        : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, "kestavo_cw/" KESTAVO_VERSION);
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Token " + key);
    if (form)
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QFile file(path);
    if (!path.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        r.failure = cannotWrite(file);
        return a;
    }

    std::unique_ptr<QNetworkReply> reply(form ? manager_.post(request, *form)
                                              : manager_.get(request));
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stallTimeoutMs_);
    bool stalled = false;
    bool cancelled = false;
    bool writeFailed = false;
    const auto take = [&] {
        if (!reply->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        r.bytes += chunk.size();
        if (path.isEmpty())
            r.body += chunk;
        // Flushed with each chunk: the file on disk is what came, and its time says when the
        // last bytes came (removeLeftDownloads() goes by it).
        else if (file.write(chunk) != chunk.size() || !file.flush())
            writeFailed = true;
        stall.start();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &stall,
                     qOverload<>(&QTimer::start));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&stall, &QTimer::timeout, reply.get(), [&] {
        stalled = true;
        reply->abort();
    });
    // Aborted, a reply ends at once with its finished signal, which leaves the loop.
    QTimer poll;
    watchCancel(poll, cancel_, [&] {
        cancelled = true;
        reply->abort();
    });
    stall.start();
    loop.exec();
    take();
    file.close();
    if (cancelled) {
        // What came stays in the file, unchecked: it is never taken for the whole download.
        r.cancelled = true;
        r.failure = failedAt(reply->url(), "cancelled");
        return a;
    }

    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.link = reply->rawHeader("Link");
    r.type = reply->rawHeader("Content-Type");
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        length.isValid())
        r.expected = length.toLongLong();
    const QUrl at = reply->url();

    if (writeFailed) {
        r.failure = cannotWrite(file);
    } else if (stalled) {
        a.next = Next::Again;
        a.why = failedAt(at, "no answer for " + std::to_string(stallTimeoutMs_ / 1000) + " s");
    } else if (r.status == 429) {
        bool number = false;
        const int seconds = reply->rawHeader("Retry-After").trimmed().toInt(&number);
        a.next = Next::Throttled;
        a.waitMs =
            std::int64_t{number && seconds >= 0 ? seconds : kDefaultRetryAfterSeconds} * 1000;
    } else if (r.status >= 500) {
        a.next = Next::Again;
        a.why = failedAt(at, "HTTP " + std::to_string(r.status) + detailOf(r.body));
    } else if (r.status == 0) {
        r.failure = failedAt(at, reply->errorString().toStdString());
    } else if (r.status >= 300 && r.status < 400) {
        r.failure = failedAt(at, "HTTP " + std::to_string(r.status) + ", a redirect not followed");
    } else if (r.status >= 400) {
        r.failure = failedAt(at, "HTTP " + std::to_string(r.status) + detailOf(r.body));
    } else if (r.expected >= 0 && r.bytes < r.expected) {
        r.failure = failedAt(at, "the answer was cut short (" + std::to_string(r.bytes) + " of " +
                                     std::to_string(r.expected) + " bytes)");
    } else if (reply->error() != QNetworkReply::NoError) {
        r.failure = failedAt(at, reply->errorString().toStdString());
    } else {
        r.ok = true;
    }
    return a;
}

} // namespace kestavo::satnogs
