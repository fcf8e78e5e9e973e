// The main window's controls that the channel panel and the chart work on.
#pragma once

#include "decode/telemetry.h"

#include <array>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace kestavo {

class ChartControl;

/// The channel rows (indexed by channel number), the chart frame and the chart.
struct PanelControls {
    std::array<QAbstractButton*, kChannelCount> Option1{};
    std::array<QLineEdit*, kChannelCount> Text1{};
    std::array<QLabel*, kChannelCount> Label2{};
    QButtonGroup* optionGroup = nullptr; // all of Option1, one exclusive group, ids = channels
    QGroupBox* Frame1 = nullptr;
    ChartControl* MSChart1 = nullptr;
};

} // namespace kestavo
