// A bare Qt main window, started and ended at its first paint: the yardstick for the
// program's start-up time and memory.
#include "bench/probe_support.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.setCentralWidget(new QWidget);
    window.resize(705, 724);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
