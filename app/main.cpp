#include "form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kestavo::Form1 form;
    form.load();
    form.show();
    return app.exec();
}
