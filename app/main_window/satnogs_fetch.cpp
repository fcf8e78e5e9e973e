// The window's SatNOGS fetch: the run on a worker thread with an archive connection of its
// own, its reports passed to the user interface thread as queued calls.
#include "app/main_window/satnogs_fetch.h"

#include "app/models/fetch_text.h"
#include "satnogs/audio_cache.h"

#include <QProgressDialog>
#include <QThread>

namespace kestavo {

namespace {

const QString kTitle = QStringLiteral("Fetch from SatNOGS");

// Observations heard at once: one, so the window's own hearing and drawing keep a core.
constexpr int kWindowFetchJobs = 1;

} // namespace

SatnogsFetch::SatnogsFetch(QWidget* window) : QObject(window), window_(window) {}

SatnogsFetch::~SatnogsFetch() {
    stop_ = true;
    if (worker_)
        worker_->wait();
    delete progress_;
}

bool SatnogsFetch::start(int norad, const std::string& archivePath) {
    if (busy())
        return false;
    satnogs::FetchSettings settings;
    settings.network = satnogs::networkRootFromEnvironment();
    settings.filter.noradId = norad;
    settings.key = satnogs::networkKeyFromEnvironment();
    settings.jobs = kWindowFetchJobs;
    settings.cacheFolder = satnogs::defaultCacheFolder();
    if (settings.cacheFolder.empty())
        return false;
    stop_ = false;
    progress_ = new QProgressDialog(QStringLiteral("Listing observations…"),
                                    QStringLiteral("Cancel"), 0, 0, window_);
    progress_->setWindowTitle(kTitle);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this, &SatnogsFetch::cancel);
    worker_.reset(QThread::create([this, settings, archivePath] { run(settings, archivePath); }));
    worker_->start();
    return true;
}

void SatnogsFetch::cancel() {
    stop_ = true;
    if (progress_)
        progress_->setLabelText(QStringLiteral("Stopping…"));
}

// The worker thread: its own archive object (one per thread), the run, and queued calls to
// the user interface thread for all it has to tell.
void SatnogsFetch::run(const satnogs::FetchSettings& settings, const std::string& archivePath) {
    satnogs::StoppableFetch fetch;
    archive::ArchiveError error;
    const auto store = archive::TelemetryArchive::open(archivePath, error);
    if (!store) {
        fetch.report.failure = error.failure();
    } else {
        satnogs::FetchEvents events;
        events.progress = [this](const satnogs::FetchProgress& p) {
            QMetaObject::invokeMethod(
                this, [this, p] { showProgress(p); }, Qt::QueuedConnection);
        };
        events.filed = [this](const std::string& text) {
            QMetaObject::invokeMethod(
                this,
                [this, line = QString::fromStdString(text)] {
                    if (onFiled)
                        onFiled(line);
                },
                Qt::QueuedConnection);
        };
        fetch = satnogs::fetchUntilStopped(settings, *store, events, stop_);
    }
    QMetaObject::invokeMethod(
        this, [this, fetch] { finish(fetch); }, Qt::QueuedConnection);
}

void SatnogsFetch::showProgress(const satnogs::FetchProgress& p) {
    if (!progress_ || stop_)
        return;
    progress_->setLabelText(fetchProgressText(p));
    if (p.toHear > 0) {
        progress_->setMaximum(p.toHear);
        progress_->setValue(p.done);
    }
}

void SatnogsFetch::finish(const satnogs::StoppableFetch& fetch) {
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    // Later, not now: a modal dialog's setValue() handles events, this call among them, and
    // goes on with the dialog after it.
    if (QProgressDialog* dialog = progress_) {
        progress_ = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
    if (onFinished)
        onFinished(fetch);
}

} // namespace kestavo
