#include "app/main_window/form1.h"
#include "app/models/app_config.h"
#include "audio/live/live_capture.h"
#include "audio/live/sound_server_exit.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

// For the install check: once the window is up, print where it found its settings file and
// its converter, then end. Set only by that check.
void reportLookupAndQuit(const kestavo::Form1& form, const QString& settingsFolder) {
    const QString settings = kestavo::configPath(settingsFolder);
    std::printf("settings: %s%s\nimage path: %s\nconverter: %s\n", qPrintable(settings),
                QFileInfo::exists(settings) ? "" : " (none)", qPrintable(form.config.imagePath),
                qPrintable(form.exportHooks.locateConverter()));
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    int status = 0;
    {
        QApplication app(argc, argv);
        // Ties the window to its desktop entry, and so to the icon the desktop shows for it.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kestavo_cw"));
        kestavo::Form1 form;
        // --archive PATH (or --archive=PATH): another telemetry archive than the default.
        const QStringList args = QCoreApplication::arguments();
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (args[i] == QStringLiteral("--archive") && i + 1 < args.size())
                form.setArchivePath(args[++i]);
            else if (args[i].startsWith(QStringLiteral("--archive=")))
                form.setArchivePath(args[i].mid(10));
        }
        const QString settingsFolder =
            kestavo::configFolder(QCoreApplication::applicationDirPath());
        form.load(settingsFolder);
        // Shown only once loaded, centred on the screen.
        if (const QScreen* screen = form.screen())
            form.move(screen->availableGeometry().center() - form.rect().center());
        form.show();
        if (qEnvironmentVariableIsSet("KESTAVO_CW_REPORT_LOOKUP"))
            QTimer::singleShot(0, &form, [&] { reportLookupAndQuit(form, settingsFolder); });
        status = app.exec();
    }
    if (kestavo::audio::soundServerUsed())
        kestavo::audio::exitAfterSoundServer(status);
    return status;
}
