// What the window probes measure by: the process's memory as the kernel counts it, and the
// first paint of a window, the moment a start-up probe ends at.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <fstream>
#include <string>

/// A memory figure of this process in kB, from the kernel's account: "VmRSS:" for the
/// resident memory now, "VmHWM:" for its peak so far.
inline long memoryKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        std::getline(status, key);
    }
    return 0;
}

/// Quits at the first paint of the watched window, printing the peak memory.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::printf("%ld\n", memoryKB("VmHWM:"));
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool painted_ = false;
};
