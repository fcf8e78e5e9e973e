// The About dialog: title, credit, call sign, version line, addresses and a picture.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;

namespace kestavo {

/// The version line that the dialog's load step writes.
QString versionLine();

class Info : public QWidget {
public:
    /// Builds the dialog as a window of its own, without an owner; it unloads when closed.
    Info();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Image1 = nullptr;
};

} // namespace kestavo
