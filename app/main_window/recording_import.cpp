#include "app/main_window/recording_import.h"

#include "app/main_window/heard_lines.h"

#include "audio/recording/recording_hearing.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>
#include <memory>

namespace kestavo {

namespace {

const QString kTitle = QStringLiteral("Open recording");

} // namespace

RecordingImport::RecordingImport(QPlainTextEdit* box, QWidget* window)
    : QObject(window), box_(box), window_(window) {}

RecordingImport::~RecordingImport() {
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
    delete progress_;
}

void RecordingImport::chooseAndImport() {
    if (busy())
        return;
    const QString path = QFileDialog::getOpenFileName(
        window_, kTitle, QString(),
        QStringLiteral("Recordings (*.wav *.flac *.ogg *.oga *.opus *.mp3 *.aif *.aiff *.au);;"
                       "All files (*)"));
    if (!path.isEmpty())
        importFile(path, askStart ? askStart(path) : std::nullopt);
}

bool RecordingImport::importFile(const QString& path, std::optional<std::int64_t> startMs) {
    if (busy())
        return false;
    path_ = path;
    startMs_ = startMs;
    cancel_ = false;
    progress_ =
        new QProgressDialog(QStringLiteral("Listening to %1…").arg(QFileInfo(path).fileName()),
                            QStringLiteral("Cancel"), 0, 1000, window_);
    progress_->setWindowTitle(kTitle);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(500);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, this, &RecordingImport::cancel);
    worker_ = std::thread(&RecordingImport::listen, this, QFile::encodeName(path).toStdString());
    return true;
}

void RecordingImport::cancel() {
    cancel_ = true;
}

// The worker thread: reads the file block by block into the decoder. It touches no widget;
// what it has to tell goes to the user interface thread as queued calls.
void RecordingImport::listen(const std::string& path) {
    int shown = 0;
    audio::RecordingHeard r = audio::hearRecording(
        path, {},
        [&](double fraction) {
            const int permille = static_cast<int>(fraction * 1000);
            if (permille != shown) {
                shown = permille;
                QMetaObject::invokeMethod(
                    this, [this, permille] { showProgress(permille); }, Qt::QueuedConnection);
            }
        },
        &cancel_);
    Heard heard;
    heard.ok = r.read.status == audio::ReadStatus::Done;
    heard.cancelled = r.read.status == audio::ReadStatus::Cancelled;
    heard.failure = std::move(r.read.failure);
    heard.lines = std::move(r.lines);
    QMetaObject::invokeMethod(
        this, [this, heard = std::move(heard)] { finish(heard); }, Qt::QueuedConnection);
}

void RecordingImport::showProgress(int permille) {
    if (progress_ && !cancel_)
        progress_->setValue(permille);
}

void RecordingImport::finish(const Heard& heard) {
    if (worker_.joinable())
        worker_.join();
    delete progress_;
    Outcome outcome;
    if (heard.cancelled || cancel_) {
        outcome = Outcome::Cancelled;
    } else if (!heard.ok) {
        outcome = Outcome::Failed;
        QMessageBox box(QMessageBox::Warning, kTitle,
                        QStringLiteral("Cannot read %1: %2")
                            .arg(QDir::toNativeSeparators(path_),
                                 QString::fromLocal8Bit(heard.failure.reason.c_str())),
                        QMessageBox::Ok, window_);
        box.exec();
    } else if (heard.lines.empty()) {
        outcome = Outcome::NothingHeard;
    } else {
        outcome = Outcome::Appended;
        append(heard.lines);
        if (onHeard)
            onHeard(path_, startMs_, heard.lines);
    }
    if (onFinished)
        onFinished(outcome);
}

// One insertion at the end of the box, so one change sequence decodes all the lines; then
// the box shows them.
void RecordingImport::append(const std::vector<audio::HeardLine>& lines) {
    QStringList text;
    for (const audio::HeardLine& line : lines)
        text.append(QString::fromStdString(line.text));
    appendHeardLines(box_, text);
    box_->moveCursor(QTextCursor::End);
    box_->ensureCursorVisible();
}

} // namespace kestavo
