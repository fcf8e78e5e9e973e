// Selecting a channel: its highlight, the exclusive selection, and its history chart.
#pragma once

#include "panel/panel_controls.h"

#include <QColor>
#include <cstdint>

namespace kestavo {

/// Background of the selected channel's value box (light yellow).
inline const QColor kHighlightColor(255, 255, 192);
/// Background of every other value box.
inline const QColor kPlainColor(255, 255, 255);

/// Highlights channel n's value box, clears every other option button and plots channel n.
void selectChannel(PanelControls& c, const TelemetryStore& store, std::int16_t n);

/// Titles the chart frame after channel n and plots its value in slots 1 to the frame
/// counter of its store. Stops at the first step that fails (a counter beyond 32767, a slot
/// beyond the store), keeping what it did before.
void plotChannel(PanelControls& c, const TelemetryStore& store, std::int16_t n);

} // namespace kestavo
