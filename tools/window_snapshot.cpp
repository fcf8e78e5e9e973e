// Opens the main window, pastes a beacon text file into the input box and saves a picture
// of the window, for the README. Usage: window_snapshot BEACON_FILE OUTPUT.png
#include "app/main_window/form1.h"
#include "tools/cli/exit_status.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_snapshot BEACON_FILE OUTPUT.png\n");
        return kestavo::cli::kWrongOption;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return kestavo::cli::fail("window_snapshot", std::string("cannot read ") + argv[1]);
    kestavo::Form1 form;
    form.load(QCoreApplication::applicationDirPath());
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return kestavo::cli::kFailed;
    form.Text8->insertPlainText(QString::fromUtf8(in.readAll()));
    QTest::qWait(300);
    const bool saved = form.grab().save(QString::fromLocal8Bit(argv[2]));
    return saved ? 0 : kestavo::cli::kFailed;
}
