// Writing the channel captions and units, and showing one slot of every store.
#pragma once

#include "panel/panel_controls.h"

#include <QStringView>
#include <cstdint>

namespace kestavo {

/// Writes every channel's caption into Option1(n) and its unit into Label2(n).
void writeChannelLabels(PanelControls& c);

/// Shows slot `slot` of every store in the value boxes Text1(0) to Text1(28), two-decimal
/// values with the given decimal separator. A value that cannot be read or shown leaves
/// its box as it was.
void showRecord(PanelControls& c, const TelemetryStore& store, std::int16_t slot,
                QStringView decimalSeparator);

} // namespace kestavo
