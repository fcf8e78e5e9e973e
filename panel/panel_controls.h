// The main window's controls that the channel panel and the chart work on.
#pragma once

#include "decode/telemetry.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kestavo {

class ChartControl;

/// The channel rows (control arrays indexed by channel number), the chart frame and the
/// chart. The main window holds them here, under their own names, and nowhere else.
struct PanelControls {
    /// The option buttons; those of one group's frame are mutually exclusive among
    /// themselves, and the selection makes the choice exclusive across the frames.
    std::array<QRadioButton*, kChannelCount> Option1{};
    std::array<QLineEdit*, kChannelCount> Text1{};
    std::array<QLabel*, kChannelCount> Label2{};
    QGroupBox* Frame1 = nullptr;
    ChartControl* MSChart1 = nullptr;
};

} // namespace kestavo
