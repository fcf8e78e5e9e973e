// Starts the program's main window as the program does and ends as soon as it is first
// painted; with "edits" or "paste", measures memory after many edits or a big paste.
//
//   window_probe start            exit at the first paint of the window
//   window_probe edits LINES N    N one-character edits of a LINES-line text; prints memory
//   window_probe paste FILE       pastes FILE into the input box; prints the time taken
#include "app/main_window/form1.h"
#include "bench/beacon_text.h"

#include "bench/probe_support.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdio>

namespace {

double residentMB() {
    return memoryKB("VmRSS:") / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("start");
    kestavo::Form1 form;
    form.load(QCoreApplication::applicationDirPath());

    if (mode == u"start") {
        FirstPaint probe;
        form.installEventFilter(&probe);
        form.show();
        return app.exec();
    }
    form.show();
    if (mode == u"edits" && argc > 3) {
        const int lines = std::atoi(argv[2]);
        const int edits = std::atoi(argv[3]);
        form.Text8->setPlainText(kestavo::bench::beaconText(lines));
        app.processEvents();
        const double before = residentMB();
        QTextCursor cursor(form.Text8->document());
        for (int i = 0; i < edits; ++i) {
            cursor.movePosition(QTextCursor::End);
            if (i % 2 == 0)
                cursor.insertText(QStringLiteral("x"));
            else
                cursor.deletePreviousChar();
        }
        app.processEvents();
        std::printf("%.1f %.1f %lld\n", before, residentMB(),
                    static_cast<long long>(form.Text2->lineCount() - 1));
        return 0;
    }
    if (mode == u"paste" && argc > 2) {
        QFile in(QString::fromLocal8Bit(argv[2]));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        QApplication::clipboard()->setText(QString::fromUtf8(in.readAll()));
        form.Text8->setFocus();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(form.Text8, &press);
        app.processEvents();
        std::printf(
            "%.2f %lld\n", t.elapsed() / 1000.0,
            static_cast<long long>(form.store().storeOf(kestavo::ChannelGroup::AS2).frameCount()));
        return 0;
    }
    std::fprintf(stderr, "usage: window_probe start | edits LINES N | paste FILE\n");
    return 2;
}
