// Requests to SatNOGS over HTTP, one at a time and waited for: a page of a list (with the
// service's key, redirects refused), a form posted (no key, redirects refused) or a file
// downloaded (redirects followed, no key).
// Server errors and stalls are tried again after a growing pause; a 429 is waited out for as
// long as Retry-After says. A cancel flag, when given, is watched by every transfer and wait:
// once it is set the request under way is aborted and the wait left within kCancelPollMs.
// Needs a QCoreApplication; nothing here throws.
#pragma once

#include "base/failure.h"
#include "satnogs/cancel_flag.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestavo::satnogs {

/// How long a request may pass without receiving a byte before it is given up (milliseconds):
/// the Network answers a page within a few seconds and a media host sends audio continuously.
inline constexpr int kDefaultStallTimeoutMs = 60000;

/// How many times a request is made when the server fails (5xx) or stalls: the first time
/// and two more, enough for a server restarting or a cache node hiccup.
inline constexpr int kAttempts = 3;

/// The pause before the second attempt (milliseconds); doubled before each later one.
inline constexpr int kFirstBackoffMs = 1000;

/// How many 429 answers one request waits out before it is given up: a throttle that still
/// refuses after this many waits is not one that Retry-After describes.
inline constexpr int kThrottleWaits = 5;

/// The wait after a 429 without a Retry-After (seconds): the Network's throttle counts by
/// the hour, and a minute is its finest step.
inline constexpr int kDefaultRetryAfterSeconds = 60;

/// What a finished request gave.
struct HttpResult {
    bool ok = false;            ///< a 2xx answer received whole
    int status = 0;             ///< the last HTTP status (0 when none came)
    QByteArray body;            ///< a page's body (also for an error status); empty for a download
    QByteArray link;            ///< the Link header
    QByteArray type;            ///< the Content-Type header
    std::int64_t bytes = 0;     ///< bytes received
    std::int64_t expected = -1; ///< the Content-Length announced; -1 when none
    /// Why it failed: the address it failed at (for a download, where its redirects led) and
    /// why, or "cannot write" the download's file and why; none when ok.
    Failure failure;
    bool cancelled = false; ///< given up because the cancel flag was set (the failure says so)
};

/// Says what the client is waiting for (a throttle, a pause before trying again), for the
/// operator.
using NoticeSink = std::function<void(const std::string&)>;

class HttpClient {
public:
    /// `cancel`, when given, outlives the client; once set, every request and wait ends early
    /// with a result marked cancelled.
    explicit HttpClient(int stallTimeoutMs = kDefaultStallTimeoutMs, NoticeSink notice = {},
                        const std::atomic<bool>* cancel = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Whether the cancel flag is set.
    bool cancelled() const { return isCancelled(cancel_); }

    /// Called before every attempt at a page, to keep within the server's rate (it may wait,
    /// through pauseFor()); it returns false when its wait was given up for a cancel, and the
    /// attempt is then not made.
    void setPageGate(std::function<bool()> gate) { pageGate_ = std::move(gate); }

    /// GETs a page into memory, with "Authorization: Token <key>" when `key` is not empty.
    /// A redirect is an error, not followed (the key must not go where it does not belong);
    /// so is a key for a plain http address other than this machine's (keyMayGoTo), which
    /// is not asked at all.
    HttpResult getPage(const QUrl& url, const QByteArray& key);

    /// POSTs a form (application/x-www-form-urlencoded) with no key, its answer into memory;
    /// a redirect is an error, not followed (it would turn the POST into a GET). Not gated.
    HttpResult postForm(const QUrl& url, const QByteArray& form);

    /// GETs a file into `path` (created or emptied), following redirects to http or https,
    /// with no key. Ok when a 2xx answer came whole (as long as its Content-Length says).
    HttpResult download(const QUrl& url, const QString& path);

private:
    /// What one attempt gave, and what comes next: done (ok or an error that trying again
    /// would not mend), again after a pause, or again after the server's wait.
    enum class Next { Done, Again, Throttled };
    struct Attempt {
        HttpResult result;
        Next next = Next::Done;
        Failure why;             ///< for Again: what failed
        std::int64_t waitMs = 0; ///< for Throttled: the wait asked for
    };
    HttpResult run(const QUrl& url, const QByteArray& key, const QString& path,
                   const QByteArray* form = nullptr);
    Attempt once(const QUrl& url, const QByteArray& key, const QString& path,
                 const QByteArray* form);

    QNetworkAccessManager manager_;
    int stallTimeoutMs_;
    NoticeSink notice_;
    const std::atomic<bool>* cancel_;
    std::function<bool()> pageGate_;
};

/// Waits `ms` milliseconds with the event loop running; false when `cancel` (if given) was
/// set before or during the wait, which then ends within kCancelPollMs.
bool pauseFor(std::int64_t ms, const std::atomic<bool>* cancel = nullptr);

} // namespace kestavo::satnogs
