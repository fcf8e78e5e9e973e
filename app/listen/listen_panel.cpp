/*
 * Lets the operator pick a sound input and passes what a live capture hears on to the owner of the
 * panel. The constructor builds the widgets and hands the capture three callbacks, for a finished
 * line, a status update and the end of a run. Starting fixes the input's name and the start time,
 * from which each heard line is then stamped. The capture's own running state, not a flag kept
 * here, decides which buttons are enabled, so every change of that state has to be followed by
 * updateButtons().
 */
#include "app/listen/listen_panel.h"

#include "app/listen/waterfall_view.h"
#include "app/models/user_settings.h"
#include "archive/time/utc_time.h"
#include "audio/live/live_capture.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

namespace kestavo {

namespace {

const char* const kInputKey = "listen/input";

} // namespace

ListenPanel::ListenPanel(std::function<void(const LiveLine&)> onLine, QWidget* parent)
    : QWidget(parent, Qt::Window), onLine_(std::move(onLine)) {
    setWindowTitle(QStringLiteral("Listen"));
    // Closing destroys the panel, so a plain pointer kept to it would dangle afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    inputs = new QComboBox(this);
    level = new QProgressBar(this);
    level->setRange(-60, 0);
    level->setValue(-60);
    level->setTextVisible(false);
    waterfall = new WaterfallView(this);
    speed = new QLabel(QStringLiteral("- WPM"), this);
    start = new QPushButton(QStringLiteral("Start"), this);
    stop = new QPushButton(QStringLiteral("Stop"), this);
    message = new QLabel(this);
    message->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Input:"), this), 0, 0);
    grid->addWidget(inputs, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Level:"), this), 1, 0);
    grid->addWidget(level, 1, 1, 1, 3);
    grid->addWidget(waterfall, 2, 0, 1, 4);
    grid->addWidget(speed, 3, 0, 1, 2);
    grid->addWidget(start, 3, 2);
    grid->addWidget(stop, 3, 3);
    grid->addWidget(message, 4, 0, 1, 4);

    connect(start, &QPushButton::clicked, this, [this] { startListening(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopListening(); });

    audio::LiveCallbacks callbacks;
    // The LiveLine passed on only refers to the heard line, so a receiver that keeps it beyond the
    // call must copy that part.
    callbacks.line = [this](const audio::HeardLine& line) {
        if (onLine_)
            onLine_({line, source_.timeOf(line), input_});
    };
    callbacks.status = [this](const audio::LiveStatus& s) { showStatus(s); };
    callbacks.stopped = [this](const QString& why) { ended(why); };
    capture_ = std::make_unique<audio::LiveCapture>(this, callbacks);

    refreshInputs();
    updateButtons();
}

ListenPanel::~ListenPanel() {
    // The capture goes first: its last lines must not reach a half-destroyed panel.
    capture_.reset();
}

QByteArray ListenPanel::rememberedInput() {
    return userSettings().value(kInputKey).toByteArray();
}

void ListenPanel::refreshInputs() {
    const QList<audio::InputDevice> list = audio::listInputs();
    inputs->clear();
    for (const audio::InputDevice& input : list)
        inputs->addItem(input.name, input.id);
    // With no choice made, the box stays on its first item, or at index -1 when the list is empty.
    if (const auto chosen = audio::chooseInput(list, rememberedInput()))
        inputs->setCurrentIndex(inputs->findData(chosen->id));
    message->setText(list.isEmpty()
                         ? QStringLiteral("No sound input is available: is a sound server running?")
                         : QString());
    updateButtons();
}

bool ListenPanel::startListening() {
    if (inputs->currentIndex() < 0) {
        message->setText(QStringLiteral("No sound input is available: is a sound server running?"));
        return false;
    }
    const QByteArray id = inputs->currentData().toByteArray();
    input_ = inputs->currentText();
    // Set before the capture starts, because the line callback reads both source_ and input_.
    source_ = heard::HeardSource::live(archive::nowUtcMs(), input_.toStdString());
    if (const Failure f = capture_->start(id); f.failed()) {
        message->setText(QString::fromStdString(f.message()));
        updateButtons();
        return false;
    }
    // Stored only after a successful start, so an input that fails to open does not replace the
    // remembered one.
    userSettings().setValue(kInputKey, id);
    message->setText(QStringLiteral("Listening to %1.").arg(inputs->currentText()));
    updateButtons();
    return true;
}

void ListenPanel::stopListening() {
    capture_->stop();
    message->setText(QStringLiteral("Stopped."));
    updateButtons();
}

bool ListenPanel::listening() const {
    return capture_->running();
}

void ListenPanel::showStatus(const audio::LiveStatus& s) {
    // QProgressBar ignores a value outside its range, so an unclamped -75 would leave the previous
    // level standing; clamped, it shows -60.
    level->setValue(std::clamp(int(s.levelDb), -60, 0));
    waterfall->addRow(s.spectrumDb, audio::kWaterfallLowHz, audio::kWaterfallHighHz, s.toneHz);
    speed->setText(s.wpm > 0 ? QStringLiteral("%1 WPM").arg(s.wpm, 0, 'f', 1)
                             : QStringLiteral("- WPM"));
}

void ListenPanel::ended(const QString& why) {
    message->setText(why);
    updateButtons();
}

void ListenPanel::updateButtons() {
    // reset() in the destructor empties capture_ before deleting the capture, so a callback
    // arriving from that deletion finds null here.
    const bool on = capture_ && capture_->running();
    start->setEnabled(!on && inputs->count() > 0);
    stop->setEnabled(on);
    inputs->setEnabled(!on);
}

void ListenPanel::closeEvent(QCloseEvent* event) {
    // Qt defers the deletion that follows a close, so stopping here ends the capture while the
    // panel is still whole.
    if (capture_->running())
        capture_->stop();
    event->accept();
}

} // namespace kestavo
