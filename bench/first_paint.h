// Ends the program once the window it watches is first painted: the moment a start-up
// probe measures to.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }
};
