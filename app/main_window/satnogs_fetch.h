// File > "Fetch from SatNOGS…": the satellite's observations fetched, heard and filed in the
// window's archive on a thread of its own, behind a progress dialog whose Cancel stops the
// fetch within about a second, whatever it is doing; what was filed stays filed.
#pragma once

#include "satnogs/fetch_stop.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QThread;
class QWidget;

namespace kestavo {

class SatnogsFetch : public QObject {
public:
    /// Fetches into archives for `window`, which owns this object and the dialog.
    explicit SatnogsFetch(QWidget* window);
    /// Stops a fetch under way and waits for its thread; what it filed stays filed.
    ~SatnogsFetch() override;

    /// Starts fetching satellite `norad`'s observations into the archive at `archivePath`
    /// (the Network's root and key from the environment, the audio in the cache folder) and
    /// returns at once; false (and nothing done) while another fetch runs or when there is
    /// no cache folder.
    bool start(int norad, const std::string& archivePath);

    /// Stops the fetch under way, as the progress dialog's Cancel does.
    void cancel();

    bool busy() const { return worker_ != nullptr; }

    /// The progress dialog of the fetch under way; null when none runs.
    QProgressDialog* progressDialog() const { return progress_; }

    /// Called on the user interface thread with each observation filed (one line), in order.
    std::function<void(const QString&)> onFiled;
    /// Called on the user interface thread when a fetch has ended, its dialog closed.
    std::function<void(const satnogs::StoppableFetch&)> onFinished;

private:
    void run(const satnogs::FetchSettings& settings, const std::string& archivePath);
    void showProgress(const satnogs::FetchProgress& progress);
    void finish(const satnogs::StoppableFetch& fetch);

    QWidget* window_;
    QPointer<QProgressDialog> progress_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<QThread> worker_;
};

} // namespace kestavo
