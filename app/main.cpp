#include "app/form1.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kestavo::Form1 form;
    form.load(QCoreApplication::applicationDirPath());
    // Shown only once loaded, centred on the screen.
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
