// Writing every decoded frame the stores hold to a CSV file, from the window's File menu.
#pragma once

#include "base/failure.h"
#include "decode/telemetry.h"

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace kestavo {

/// The CSV text of the stores: a header row, then for each kind in tag order (AS2 to AS5)
/// and each slot from 1 up to the frame counter or 100, one row per channel of that kind:
/// kind,frame,channel,caption,unit,value,display. Rows end in CR LF.
std::string telemetryCsv(const TelemetryStore& store);

/// Writes the CSV text whole or not at all; a failure ("cannot write PATH") when it could not
/// be written.
Failure writeTelemetryCsv(const TelemetryStore& store, const QString& path);

/// Asks for a file name and writes the CSV there; a file that cannot be written is reported
/// through `message` (title, text, information icon or not). Nothing is written when the
/// dialog is cancelled.
void exportTelemetry(QWidget* parent, const TelemetryStore& store,
                     const std::function<void(const QString&, const QString&, bool)>& message);

} // namespace kestavo
