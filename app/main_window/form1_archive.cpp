// The main window's link to the telemetry archive: heard lines are stored as they reach the
// input box, typed input when the operator asks, and the history window shows what is kept.
#include "app/history/history_window.h"
#include "app/main_window/archive_dialogs.h"
#include "app/main_window/form1.h"
#include "app/main_window/heard_lines.h"
#include "app/main_window/recording_import.h"

#include "archive/archive_path.h"
#include "archive/time/utc_time.h"
#include "heard/line_sources.h"
#include "heard/recording_time.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace kestavo {

// Creates the recording import as a child of the window and hooks its two callbacks to the methods
// below, then opens the way to the default archive path. Both callbacks capture this window, so
// they are valid only while it lives.
void Form1::wireArchive() {
    import_ = new RecordingImport(Text8, this);
    import_->askStart = [this](const QString& path) { return askRecordingStartFor(path); };
    import_->onHeard = [this](const QString& path, std::optional<std::int64_t> startMs,
                              const std::vector<audio::HeardLine>& lines) {
        storeRecordingLines(path, startMs, lines);
    };
    setArchivePath(QString::fromStdString(archive::defaultArchivePath()));
}

// Replaces the archive object outright. The history window holds a reference into the old one, so
// it has to go first; deleting it also clears the QPointer, and a null pointer is harmless here.
void Form1::setArchivePath(const QString& path) {
    // The history window reads the archive it was opened on.
    delete history_;
    // A new HeardArchive starts without callbacks, so tell and stored are set again on each path
    // change.
    archive_ = std::make_unique<HeardArchive>(QFile::encodeName(path).toStdString());
    archive_->tell = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
        box.exec();
    };
    // history_ turns null by itself when the window closes, hence the test at each call.
    archive_->stored = [this] {
        if (history_)
            history_->refresh();
    };
}

// Asks the operator only when the start is an estimate, which is passed to the dialog. Otherwise
// returns nullopt, and the failure text is dropped.
std::optional<std::int64_t> Form1::askRecordingStartFor(const QString& path) {
    Failure failure;
    const std::optional<heard::RecordingStart> start =
        heard::recordingStart(QFile::encodeName(path).toStdString(), std::nullopt, failure);
    // Known from the name or the metadata, or the file cannot be read (the import says so).
    if (!start || !start->approximate)
        return std::nullopt;
    return askRecordingStart(this, QFileInfo(path).fileName(), start->utcMs);
}

void Form1::storeRecordingLines(const QString& path, std::optional<std::int64_t> startMs,
                                const std::vector<audio::HeardLine>& lines) {
    Failure failure;
    const std::optional<heard::HeardSource> source =
        heard::HeardSource::recording(QFile::encodeName(path).toStdString(), startMs, failure);
    // Without a source the lines cannot be filed, so the operator gets the reason and nothing is
    // stored.
    if (!source) {
        QMessageBox box(
            QMessageBox::Warning, QStringLiteral("Telemetry archive"),
            QStringLiteral("The lines heard in %1 are not filed in the archive: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(failure.reason)),
            QMessageBox::Ok, this);
        box.exec();
        return;
    }
    archive_->store(source->lines(lines));
}

// The text goes into the input box before the store, so a failed store does not lose it.
void Form1::takeLiveLine(const LiveLine& line) {
    appendHeardLines(Text8, {QString::fromStdString(line.heard.text)});
    const archive::LineInput stored = heard::liveLine(line.heard.text, line.heard.confidence,
                                                      line.utcMs, line.input.toStdString());
    // A span of one element over the local record, which avoids building a vector.
    archive_->store({&stored, 1});
}

void Form1::addInputToArchive() {
    const QString text = Text8->toPlainText();
    if (text.trimmed().isEmpty()) {
        Text7->setText(QStringLiteral("The input box is empty: nothing to add to the archive."));
        return;
    }
    // Checked before the time dialog, so the operator is not asked for a time that could not be
    // used.
    if (!archive_->getAsked())
        return;
    const std::optional<std::int64_t> when = askInputTime(this, archive::nowUtcMs());
    if (!when)
        return;
    // All lines of one input share the same time.
    const std::vector<archive::LineInput> lines = typedLines(text, *when);
    if (archive_->store(lines))
        Text7->setText(QStringLiteral("Input filed in the telemetry archive under %1.")
                           .arg(QString::fromStdString(archive::formatUtc(*when))));
}

HistoryWindow* Form1::historyWindow() const {
    return history_;
}

void Form1::showHistory() {
    archive::TelemetryArchive* a = archive_->getAsked();
    if (!a)
        return;
    if (!history_) {
        history_ = new HistoryWindow(*a, this);
        // Closing destroys the window, so the next call builds a fresh one.
        history_->setAttribute(Qt::WA_DeleteOnClose);
        history_->setWindowIcon(windowIcon());
    }
    history_->show();
    history_->raise();
    history_->activateWindow();
}

} // namespace kestavo
