#include "app/main_window/form1.h"

#include "app/emblem/app_icon.h"
#include "app/history/history_window.h"
#include "app/main_window/group_frame.h"
#include "app/main_window/heard_lines.h"
#include "app/main_window/info_dialog.h"
#include "app/main_window/input_box.h"
#include "app/main_window/log_view.h"
#include "app/main_window/recording_import.h"
#include "app/main_window/telemetry_export.h"
#include "app/models/converter_lookup.h"
#include "decode/frame_decoder.h"
#include "panel/channel_panel.h"
#include "panel/channel_selection.h"
#include "panel/chart_control.h"
#include "panel/table/channel_table.h"
#include "panel/value_box.h"
#include "panel/widget_look.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

namespace kestavo {

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("MIRELL-1 KESTAVO CW Telemetry Decoder (QZ9QZ)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(sansFont(9.75, true));
    setWindowIcon(QIcon(QPixmap::fromImage(drawEmblem(64))));
    setPalette(lightPalette(kFaceColor));
    createControls();
    createMenus();
    wireEvents();
    // A fixed size: the inner area below the menu bar, plus the menu bar.
    setFixedSize(sizeHint());
}

void Form1::createControls() {
    auto* inner = new QWidget(this);
    setCentralWidget(inner);
    inner->setAutoFillBackground(true);
    inner->setFixedSize(pixelRect(placeOf(Ctl::Form1)).size());
    ControlPlacer<Ctl> placer(inner);

    auto groupFrame = [&](Ctl c, const QString& caption) {
        auto* f = placer.place<GroupFrame>(c, caption);
        f->setFont(sansFont(8.25, true));
        f->setCaptionColor(kCaptionGrey);
        return f;
    };
    auto groupCaption = [](ChannelGroup g) { return QString::fromLatin1(groupFrameCaption(g)); };
    Frame6 = groupFrame(Ctl::Frame6, QStringLiteral("AS1 Text"));
    Frame2 = groupFrame(Ctl::Frame2, groupCaption(ChannelGroup::AS2));
    Frame4 = groupFrame(Ctl::Frame4, groupCaption(ChannelGroup::AS4));
    Frame3 = groupFrame(Ctl::Frame3, groupCaption(ChannelGroup::AS3));
    Frame5 = groupFrame(Ctl::Frame5, groupCaption(ChannelGroup::AS5));
    // The chart frame's caption is drawn in the window's text style and text colour.
    Frame1 = placer.place<GroupFrame>(Ctl::Frame1);

    Text8 = placer.place<InputBox>(Ctl::Text8);
    Text8->setFont(monoFont(9));
    setColor(Text8, QPalette::Base, kFaceColor);
    Text8->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text8->setAcceptDrops(false);
    Text8->viewport()->setAcceptDrops(false);

    // The log grows by every text line of every pass and is never trimmed: a view whose
    // appends cost only what they add, with no undo history to hold them all again.
    Text2 = placer.place<LogView>(Ctl::Text2);
    Text2->setFont(sansFont(8.25));

    createChannelRows(placer);
    Label2_100 = placer.place<QLabel>(Ctl::Label2_100);
    Label2_100->setFont(sansFont(8.25));

    MSChart1 = placer.place<ChartControl>(Ctl::MSChart1);

    Command1 = placer.place<QPushButton>(Ctl::Command1, QStringLiteral("S"));
    Command1->setFont(sansFont(8.25));

    Text7 = placer.place<QLineEdit>(Ctl::Text7);
    Text7->setFont(sansFont(8.25));
    Text7->setFrame(false);
    setColor(Text7, QPalette::Base, kFaceColor);
    setColor(Text7, QPalette::Text, kCaptionGrey);

    Picture2 = placer.place<Canvas>(Ctl::Picture2);
}

// The rows of each group in its frame, top to bottom. The option buttons of one frame form
// one exclusive group, so that the arrow keys move within the frame; the selection makes
// the choice exclusive across the frames.
void Form1::createChannelRows(ControlPlacer<Ctl>& placer) {
    const std::pair<ChannelGroup, QGroupBox*> frames[] = {{ChannelGroup::AS2, Frame2},
                                                          {ChannelGroup::AS3, Frame3},
                                                          {ChannelGroup::AS4, Frame4},
                                                          {ChannelGroup::AS5, Frame5}};
    for (const auto& [group, box] : frames) {
        auto* buttons = new QButtonGroup(box);
        for (int n = firstChannel(group); n <= lastChannel(group); ++n) {
            const int k = n - firstChannel(group);
            auto* option = new QRadioButton(QStringLiteral("Option1"), box);
            option->setGeometry(rowPlace(kOptionPlace, k));
            option->setFont(sansFont(8.25));
            buttons->addButton(option, n);
            Option1[n] = option;

            auto* value = new ValueBox(box);
            value->setGeometry(rowPlace(kValuePlace, k));
            Text1[n] = value;

            // Channel 10's unit label stands apart, out of sight in Frame2.
            QLabel* unit = nullptr;
            if (n == 10) {
                unit = placer.place<QLabel>(Ctl::Label2_10);
            } else {
                unit = new QLabel(box);
                unit->setGeometry(rowPlace(kUnitPlace, k));
            }
            unit->setFont(sansFont(8.25));
            Label2[n] = unit;
        }
        connect(buttons, &QButtonGroup::idClicked, this,
                [this](int n) { selectChannel(*this, store_, static_cast<std::int16_t>(n)); });
    }
}

void Form1::createMenus() {
    MnuFile = menuBar()->addMenu(QStringLiteral("File"));
    MenuFileOpenRecording = MnuFile->addAction(QStringLiteral("Open recording…"));
    MenuFileListen = MnuFile->addAction(QStringLiteral("Listen…"));
    MenuFileExport = MnuFile->addAction(QStringLiteral("Export telemetry\u2026"));
    MenuFileAddInput = MnuFile->addAction(QStringLiteral("Add input to archive\u2026"));
    MenuFileHistory = MnuFile->addAction(QStringLiteral("Telemetry history\u2026"));
    MenuFileSatnogs = MnuFile->addAction(QStringLiteral("Fetch from SatNOGS\u2026"));
    MenuFileExit = MnuFile->addAction(QStringLiteral("Exit"));
    MnuInfo = menuBar()->addAction(QStringLiteral("Info"));
    // The menu bar in the desktop's menu font, not the window's bold text style; the
    // drop-down menus, windows of their own, in the window's colours.
    QFont menuFont = QApplication::font(menuBar());
    menuFont.setResolveMask(QFont::AllPropertiesResolved); // all of it, none inherited
    menuBar()->setFont(menuFont);
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        menu->setPalette(palette());
}

void Form1::wireEvents() {
    wireArchive();
    wireSatnogs();
    connect(Text8, &QPlainTextEdit::textChanged, this, &Form1::text8Change);
    connect(Command1, &QPushButton::clicked, this, &Form1::exportScreenshot);
    connect(MenuFileListen, &QAction::triggered, this, &Form1::showListenPanel);
    connect(MenuFileOpenRecording, &QAction::triggered, import_, &RecordingImport::chooseAndImport);
    connect(MenuFileAddInput, &QAction::triggered, this, &Form1::addInputToArchive);
    connect(MenuFileHistory, &QAction::triggered, this, &Form1::showHistory);
    connect(MenuFileSatnogs, &QAction::triggered, this, &Form1::fetchFromSatnogs);
    connect(MenuFileExport, &QAction::triggered, this,
            [this] { kestavo::exportTelemetry(this, store_, exportHooks.message); });
    connect(MenuFileExit, &QAction::triggered, this, &Form1::exitProgram);
    connect(MnuInfo, &QAction::triggered, this, &Form1::showInfo);

    exportHooks.setStatus = [this](const QString& text) { Text7->setText(text); };
    exportHooks.message = [this](const QString& title, const QString& text, bool info) {
        QMessageBox box(info ? QMessageBox::Information : QMessageBox::Warning, title, text,
                        QMessageBox::Ok, this);
        box.exec();
    };
    exportHooks.locateConverter = [] {
        return findConverter(QCoreApplication::applicationDirPath());
    };
    exportHooks.owner = this;
}

Form1::~Form1() {
    delete info_;
    // Before the archive it reads goes.
    delete history_;
    // A conversion still under way is let finish, so that its PNG is whole; nobody is left
    // to hear how it ended.
    for (QProcess* converter : findChildren<QProcess*>()) {
        converter->disconnect();
        converter->waitForFinished(10000);
    }
}

void Form1::load(const QString& configFolder) {
    writeChannelLabels(*this);
    config = loadConfig(configFolder);
    if (config.showScreenshot)
        Command1->setVisible(*config.showScreenshot);
    Picture2->prepare();
}

void Form1::exportScreenshot() {
    kestavo::exportScreenshot(*Picture2, config.imagePath, exportHooks);
}

void Form1::showInfo() {
    if (!info_) {
        info_ = new Info;
        info_->setWindowIcon(windowIcon());
    }
    // A minimised dialog comes back as it was before, maximised or not.
    if (info_->isMinimized())
        info_->setWindowState(info_->windowState() & ~Qt::WindowMinimized);
    info_->show();
    info_->raise();
    info_->activateWindow();
}

void Form1::showListenPanel() {
    if (!listenPanel_) {
        listenPanel_ = new ListenPanel([this](const LiveLine& line) { takeLiveLine(line); }, this);
        listenPanel_->setWindowIcon(windowIcon());
    }
    listenPanel_->show();
    listenPanel_->raise();
    listenPanel_->activateWindow();
}

void Form1::closeEvent(QCloseEvent* event) {
    // Heard lines go into this window's input box: listening ends with it.
    if (listenPanel_)
        listenPanel_->close();
    QMainWindow::closeEvent(event);
}

void Form1::exitProgram() {
    if (info_)
        info_->close();
    close();
    QCoreApplication::quit();
}

void Form1::text8Change() {
    logBuffer_.clear();
    // The box's raw text, block breaks and all, exactly as typed: a non-breaking space stays
    // one, and every block break is a line break for the decoder.
    decodeBlockText(Text8->document()->toRawText(), store_, logBuffer_);
    if (!logBuffer_.isEmpty())
        Text2->appendText(logBuffer_);
    // A buffer grown by a huge paste is given back rather than kept for good.
    if (logBuffer_.capacity() > (1 << 20))
        logBuffer_ = QString();
    Text8->rewrapIfShort();
    unsetCursor();
    showRecord(*this, store_, 1, QLocale().decimalPoint());
    Option1[3]->setChecked(true);
    selectChannel(*this, store_, 3);
    plotChannel(*this, store_, 3);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Picture2->fit();
}

} // namespace kestavo
