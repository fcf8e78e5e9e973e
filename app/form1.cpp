#include "app/form1.h"

#include "app/app_icon.h"
#include "panel/channel_panel.h"
#include "panel/channel_selection.h"
#include "panel/channel_table.h"
#include "panel/chart_control.h"
#include "app/form_layout.h"
#include "decode/frame_decoder.h"
#include "app/info_dialog.h"
#include "app/input_box.h"
#include "app/heard_lines.h"
#include "app/log_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

namespace kestavo {

namespace {

const QColor kGrey(128, 128, 128);
// The button face of the desktop the layout was drawn for; the screenshot's converter makes
// exactly this colour transparent.
const QColor kButtonFace(240, 240, 240);

// Stand-ins for the fonts the layout was drawn with, with matching metrics.
QFont sansFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont monoFont(double points) {
    QFont f(QStringLiteral("Liberation Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(points);
    f.setBold(false);
    return f;
}

void setColor(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

// The frame that holds a group's rows.
struct GroupFrame {
    ChannelGroup group;
    QGroupBox* Form1::*frame;
};

} // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("MIRELL-1 KESTAVO CW Telemetry Decoder (QZ9QZ)"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(sansFont(9.75, true));
    setWindowIcon(QIcon(QPixmap::fromImage(drawEmblem(64))));
    QPalette face = palette();
    face.setColor(QPalette::Window, kButtonFace);
    face.setColor(QPalette::Button, kButtonFace);
    setPalette(face);
    createControls();
    createMenus();
    wireEvents();
    // A fixed size: the inner area below the menu bar, plus the menu bar.
    centralWidget()->setFixedSize(kInnerWidth / kUnitsPerPixel, kInnerHeight / kUnitsPerPixel);
    setFixedSize(sizeHint());
}

void Form1::createControls() {
    auto* inner = new QWidget(this);
    setCentralWidget(inner);
    inner->setAutoFillBackground(true);

    auto frame = [&](Ctl c, const QString& caption) {
        auto* f = new QGroupBox(caption, inner);
        f->setGeometry(placeOf(c));
        f->setFont(sansFont(8.25, true));
        setColor(f, QPalette::WindowText, kGrey);
        return f;
    };
    auto groupCaption = [](ChannelGroup g) { return QString::fromLatin1(groupFrameCaption(g)); };
    Frame6 = frame(Ctl::Frame6, QStringLiteral("AS1 Text"));
    Frame2 = frame(Ctl::Frame2, groupCaption(ChannelGroup::AS2));
    Frame4 = frame(Ctl::Frame4, groupCaption(ChannelGroup::AS4));
    Frame3 = frame(Ctl::Frame3, groupCaption(ChannelGroup::AS3));
    Frame5 = frame(Ctl::Frame5, groupCaption(ChannelGroup::AS5));

    Frame1 = new QGroupBox(inner);
    Frame1->setGeometry(placeOf(Ctl::Frame1));

    Text8 = new InputBox(inner);
    Text8->setGeometry(placeOf(Ctl::Text8));
    Text8->setFont(monoFont(9));
    setColor(Text8, QPalette::Base, QColor(240, 240, 240));
    Text8->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text8->setAcceptDrops(false);
    Text8->viewport()->setAcceptDrops(false);

    // The log grows by every text line of every pass and is never trimmed: a view whose
    // appends cost only what they add, with no undo history to hold them all again.
    Text2 = new LogView(Frame6);
    Text2->setGeometry(placeOf(Ctl::Text2));
    Text2->setFont(sansFont(8.25));

    // The channel rows, in their groups' frames, top to bottom.
    optionGroup_ = new QButtonGroup(this);
    optionGroup_->setExclusive(true);
    const GroupFrame frames[] = {{ChannelGroup::AS2, &Form1::Frame2},
                                 {ChannelGroup::AS3, &Form1::Frame3},
                                 {ChannelGroup::AS4, &Form1::Frame4},
                                 {ChannelGroup::AS5, &Form1::Frame5}};
    for (const GroupFrame& gf : frames) {
        QGroupBox* box = this->*gf.frame;
        for (int n = firstChannel(gf.group); n <= lastChannel(gf.group); ++n) {
            const int k = n - firstChannel(gf.group);
            auto* option = new QRadioButton(QStringLiteral("Option1"), box);
            option->setGeometry(rowPlace(kOptionPlace, k));
            option->setFont(sansFont(8.25));
            setColor(option, QPalette::WindowText, Qt::black);
            optionGroup_->addButton(option, n);
            Option1[n] = option;

            auto* value = new QLineEdit(box);
            value->setGeometry(rowPlace(kValuePlace, k));
            value->setFont(sansFont(8.25));
            value->setReadOnly(true);
            Text1[n] = value;

            auto* unit = new QLabel(box);
            unit->setGeometry(rowPlace(kUnitPlace, k));
            unit->setFont(sansFont(8.25));
            setColor(unit, QPalette::WindowText, Qt::black);
            Label2[n] = unit;
        }
    }
    // Channel 10's unit label stands in Frame2, out of sight; so does a spare one.
    Label2[10]->setParent(Frame2);
    Label2[10]->setGeometry(placeOf(Ctl::Label2_10));
    Label2_100 = new QLabel(Frame2);
    Label2_100->setGeometry(placeOf(Ctl::Label2_100));
    Label2_100->setFont(sansFont(8.25));

    MSChart1 = new ChartControl(Frame1);
    MSChart1->setGeometry(placeOf(Ctl::MSChart1));

    Command1 = new QPushButton(QStringLiteral("S"), inner);
    Command1->setGeometry(placeOf(Ctl::Command1));
    Command1->setFont(sansFont(8.25));

    Text7 = new QLineEdit(inner);
    Text7->setGeometry(placeOf(Ctl::Text7));
    Text7->setFont(sansFont(8.25));
    Text7->setFrame(false);
    setColor(Text7, QPalette::Base, kButtonFace);
    setColor(Text7, QPalette::Text, kGrey);

    Picture2 = new Canvas(inner);
    Picture2->setGeometry(placeOf(Ctl::Picture2));

    for (int n = 0; n < kChannelCount; ++n)
        panel_.Option1[n] = Option1[n];
    panel_.Text1 = Text1;
    panel_.Label2 = Label2;
    panel_.optionGroup = optionGroup_;
    panel_.Frame1 = Frame1;
    panel_.MSChart1 = MSChart1;
}

void Form1::createMenus() {
    MnuFile = menuBar()->addMenu(QStringLiteral("File"));
    MenuFileListen = MnuFile->addAction(QStringLiteral("Listen…"));
    MenuFileExit = MnuFile->addAction(QStringLiteral("Exit"));
    MnuInfo = menuBar()->addAction(QStringLiteral("Info"));
}

void Form1::wireEvents() {
    connect(Text8, &QPlainTextEdit::textChanged, this, &Form1::text8Change);
    connect(optionGroup_, &QButtonGroup::idClicked, this,
            [this](int n) { selectChannel(panel_, store_, static_cast<std::int16_t>(n)); });
    connect(Command1, &QPushButton::clicked, this, &Form1::exportScreenshot);
    connect(MenuFileListen, &QAction::triggered, this, &Form1::showListenPanel);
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
    // A conversion still under way is let finish, so that its PNG is whole; nobody is left
    // to hear how it ended.
    for (QProcess* converter : findChildren<QProcess*>()) {
        converter->disconnect();
        converter->waitForFinished(10000);
    }
}

void Form1::load(const QString& configFolder) {
    writeChannelLabels(panel_);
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
    info_->show();
    info_->raise();
    info_->activateWindow();
}

void Form1::showListenPanel() {
    if (!listenPanel_) {
        listenPanel_ = new ListenPanel(
            [this](const QString& line) { appendHeardLines(Text8, {line}); }, this);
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
    showRecord(panel_, store_, 1, QLocale().decimalPoint());
    Option1[3]->setChecked(true);
    selectChannel(panel_, store_, 3);
    plotChannel(panel_, store_, 3);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Picture2->fit();
}

} // namespace kestavo
