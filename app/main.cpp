#include "form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kestavo::Form1 form;
    form.load(QCoreApplication::applicationDirPath());
    form.show();
    return app.exec();
}
