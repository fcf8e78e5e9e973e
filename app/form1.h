// The main window: input box, text log, channel panel, chart, status line and menus.
#pragma once

#include "app/app_config.h"
#include "app/info_dialog.h"
#include "app/listen_panel.h"
#include "app/input_box.h"
#include "app/log_view.h"
#include "panel/panel_controls.h"
#include "app/screenshot_export.h"
#include "decode/telemetry.h"

#include <QMainWindow>
#include <QPointer>
#include <array>

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kestavo {

class ChartControl;

class Form1 : public QMainWindow {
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

    /// Ends the program at once, closing the About dialog too (File > Exit).
    void exitProgram();

    /// The open About dialog, if any.
    Info* info() const { return info_; }

    /// The change sequence, run on every change of Text8.
    void text8Change();

    /// The decoded telemetry of this run.
    const TelemetryStore& store() const { return store_; }

    // The controls, under their own names; control arrays indexed by channel number.
    InputBox* Text8 = nullptr;
    LogView* Text2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QGroupBox* Frame6 = nullptr;
    std::array<QRadioButton*, kChannelCount> Option1{};
    std::array<QLineEdit*, kChannelCount> Text1{};
    std::array<QLabel*, kChannelCount> Label2{};
    QLabel* Label2_100 = nullptr;
    ChartControl* MSChart1 = nullptr;
    QLineEdit* Text7 = nullptr;
    QPushButton* Command1 = nullptr;
    Canvas* Picture2 = nullptr;
    QMenu* MnuFile = nullptr;
    QAction* MenuFileListen = nullptr;
    QAction* MenuFileExit = nullptr;
    QAction* MnuInfo = nullptr;

    /// The settings read at start-up.
    AppConfig config;
    /// How the export reports, finds its converter and reads the date.
    ExportHooks exportHooks;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void wireEvents();

    TelemetryStore store_;
    PanelControls panel_;
    QButtonGroup* optionGroup_ = nullptr;
    QString logBuffer_;
    QPointer<Info> info_;
    QPointer<ListenPanel> listenPanel_;
};

} // namespace kestavo
