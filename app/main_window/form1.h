// The main window: input box, text log, channel panel, chart, status line and menus.
#pragma once

#include "app/listen/listen_panel.h"
#include "app/main_window/form_layout.h"
#include "app/main_window/heard_archive.h"
#include "app/main_window/info_dialog.h"
#include "app/main_window/input_box.h"
#include "app/main_window/log_view.h"
#include "app/main_window/screenshot_export.h"
#include "app/models/app_config.h"
#include "decode/telemetry.h"
#include "panel/panel_controls.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kestavo {

class HistoryWindow;
class RecordingImport;
class SatnogsFetch;

/// The channel rows, the chart frame and the chart are the PanelControls part, shared with
/// the panel's operations as they stand.
class Form1 : public QMainWindow, public PanelControls {
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    /// The start-up sequence, run once before the window is shown; the settings file is
    /// read from `configFolder`.
    void load(const QString& configFolder);

    /// Saves a screenshot and starts its conversion (the click of Command1).
    void exportScreenshot();

    /// Shows the About dialog, or brings the open one to the front (the menu Info).
    void showInfo();

    /// Opens the Listen panel, or brings the open one to the front (File > Listen…).
    void showListenPanel();

    /// The open Listen panel, if any.
    ListenPanel* listenPanel() const { return listenPanel_; }

    /// Heard lines go to the telemetry archive at `path` from now on (the default is
    /// archive::defaultArchivePath()); nothing is opened until a line is stored.
    void setArchivePath(const QString& path);
    /// The window's telemetry archive.
    HeardArchive& archive() { return *archive_; }

    /// A line heard live: appended to the input box, and filed in the archive.
    void takeLiveLine(const LiveLine& line);

    /// File > "Add input to archive…": files the input box's lines in the archive under a
    /// time the operator gives (now by default).
    void addInputToArchive();

    /// File > "Telemetry history…": opens the history window, or brings it to the front.
    void showHistory();
    /// The open history window, if any.
    HistoryWindow* historyWindow() const;

    /// File > "Fetch from SatNOGS…": fetches the configured satellite's observations into the
    /// window's archive behind a progress dialog (asking for the satellite's NORAD id through
    /// askNorad, and remembering it, when none is set); the status line tells the outcome
    /// and an open history window shows the new lines.
    void fetchFromSatnogs();
    /// The fetch behind it.
    SatnogsFetch* satnogsFetch() const { return satnogs_; }
    /// Asks the operator for the satellite's NORAD id; nothing when cancelled. A dialog unless
    /// set.
    std::function<std::optional<int>()> askNorad;

    /// The recording import behind File > "Open recording…".
    RecordingImport* recordingImport() const { return import_; }

    /// Ends the program at once, closing the About dialog too (File > Exit).
    void exitProgram();

    /// The open About dialog, if any.
    Info* info() const { return info_; }

    /// The change sequence, run on every change of Text8.
    void text8Change();

    /// The decoded telemetry of this run.
    const TelemetryStore& store() const { return store_; }

    // The other controls, under their own names.
    InputBox* Text8 = nullptr;
    LogView* Text2 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QGroupBox* Frame6 = nullptr;
    QLabel* Label2_100 = nullptr;
    QLineEdit* Text7 = nullptr;
    QPushButton* Command1 = nullptr;
    Canvas* Picture2 = nullptr;
    QMenu* MnuFile = nullptr;
    QAction* MenuFileListen = nullptr;
    QAction* MenuFileOpenRecording = nullptr;
    QAction* MenuFileExport = nullptr;   // File > "Export telemetry…"
    QAction* MenuFileAddInput = nullptr; // File > "Add input to archive…"
    QAction* MenuFileHistory = nullptr;  // File > "Telemetry history…"
    QAction* MenuFileSatnogs = nullptr;  // File > "Fetch from SatNOGS…"
    QAction* MenuFileExit = nullptr;
    QAction* MnuInfo = nullptr;

    /// The settings read at start-up.
    AppConfig config;
    /// How the export reports and finds its converter.
    ExportHooks exportHooks;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createChannelRows(ControlPlacer<Ctl>& placer);
    void createMenus();
    void wireEvents();

    TelemetryStore store_;
    QString logBuffer_;
    QPointer<Info> info_;
    QPointer<ListenPanel> listenPanel_;
    std::unique_ptr<HeardArchive> archive_;
    RecordingImport* import_ = nullptr;
    QPointer<HistoryWindow> history_;
    SatnogsFetch* satnogs_ = nullptr;
    void wireArchive();
    void wireSatnogs();
    std::optional<int> askNoradDialog();
    void storeRecordingLines(const QString& path, std::optional<std::int64_t> startMs,
                             const std::vector<audio::HeardLine>& lines);
    std::optional<std::int64_t> askRecordingStartFor(const QString& path);
};

} // namespace kestavo
