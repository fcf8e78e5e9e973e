// File > Open recording…: hears the beacon in a recording, away from the user interface
// thread, and appends the heard lines to the end of the input box in one edit.
#pragma once

#include "audio/listener.h"
#include "base/failure.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QPlainTextEdit;
class QProgressDialog;
class QWidget;

namespace kestavo {

class RecordingImport : public QObject {
public:
    /// How an import ended.
    enum class Outcome { Appended, NothingHeard, Cancelled, Failed };

    /// Imports into `box`; dialogs belong to `window`, which also owns this object.
    RecordingImport(QPlainTextEdit* box, QWidget* window);
    /// Stops an import under way and waits for its thread; nothing is appended then.
    ~RecordingImport() override;

    /// The menu item: asks for a recording (and, through `askStart`, when it started),
    /// then imports it.
    void chooseAndImport();

    /// Starts importing `path` and returns at once; `startMs`, when given, is when the
    /// recording started (UTC). A progress dialog that can cancel the
    /// import shows while it runs longer than a moment. When it ends: the heard lines are
    /// appended; or an unreadable file gives a message box naming it and the reason.
    /// Returns false (and does nothing) while another import is under way.
    bool importFile(const QString& path, std::optional<std::int64_t> startMs = std::nullopt);

    /// Stops the import under way, as the progress dialog's Cancel button does.
    void cancel();

    bool busy() const { return worker_.joinable(); }

    /// Called on the user interface thread when an import has ended, after its edit or
    /// its message box.
    std::function<void(Outcome)> onFinished;

    /// Asked by the menu item, once a recording is chosen: when it started (UTC), or
    /// nothing when that is not known.
    std::function<std::optional<std::int64_t>(const QString& path)> askStart;

    /// Called on the user interface thread with the lines heard in a recording, as they are
    /// appended to the box, and the start the import was given.
    std::function<void(const QString& path, std::optional<std::int64_t> startMs,
                       const std::vector<audio::HeardLine>& lines)>
        onHeard;

private:
    struct Heard {
        bool ok = false;
        bool cancelled = false;
        Failure failure; ///< why the file could not be read
        std::vector<audio::HeardLine> lines;
    };

    void listen(const std::string& path);
    void showProgress(int permille);
    void finish(const Heard& heard);
    void append(const std::vector<audio::HeardLine>& lines);

    QPlainTextEdit* box_;
    QWidget* window_;
    QPointer<QProgressDialog> progress_;
    QString path_;
    std::optional<std::int64_t> startMs_;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

} // namespace kestavo
