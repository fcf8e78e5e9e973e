#include "tools/listen_live.h"

#include "audio/live/live_capture.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/standard_output.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <string_view>

namespace kestavo {

namespace {

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// Live capture needs an application object for the sound server's events.
std::unique_ptr<QCoreApplication> ensureApplication() {
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "kestavo_listen";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

int fail(const QString& message) {
    return cli::fail(kListenProgram, qPrintable(message));
}

} // namespace

int listInputDevices() {
    const auto app = ensureApplication();
    const QList<audio::InputDevice> inputs = audio::listInputs();
    if (inputs.isEmpty())
        return cli::fail(kListenProgram, "no sound input is available");
    std::string text;
    for (const audio::InputDevice& input : inputs) {
        text += input.id.constData();
        text += '\t';
        text += input.name.toUtf8().constData();
        text += '\n';
    }
    return cli::printed(text);
}

int listenLive(const LiveRun& run, const std::function<void(const audio::HeardLine&)>& print) {
    const auto app = ensureApplication();
    const auto input = audio::chooseInput(audio::listInputs(), run.deviceId);
    if (!input)
        return cli::fail(kListenProgram, "no sound input is available");
    if (!run.deviceId.isEmpty() && input->id != run.deviceId)
        return fail(
            QStringLiteral("no sound input with the id %1").arg(QString::fromUtf8(run.deviceId)));

    QObject receiver;
    int status = 0;
    audio::LiveCallbacks callbacks;
    callbacks.line = print;
    callbacks.stopped = [&](const QString& why) {
        status = fail(why);
        QCoreApplication::quit();
    };
    audio::LiveCapture capture(&receiver, callbacks, run.hints);
    if (const Failure f = capture.start(input->id); f.failed())
        return fail(QString::fromStdString(f.message()));
    if (run.started)
        run.started(input->name);

    interrupted = false;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt = {}, oldTerm = {};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &receiver, [] {
        if (interrupted)
            QCoreApplication::quit();
    });
    poll.start();
    QTimer timeUp;
    if (run.seconds > 0) {
        timeUp.setSingleShot(true);
        QObject::connect(&timeUp, &QTimer::timeout, &receiver, [] { QCoreApplication::quit(); });
        timeUp.start(int(std::min(run.seconds * 1000.0, 2.0e9)));
    }
    QCoreApplication::exec();

    capture.stop();
    // The lines the stop flushed arrive as queued reports.
    QCoreApplication::sendPostedEvents(&receiver);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return status;
}

} // namespace kestavo
