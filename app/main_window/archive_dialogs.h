// The two questions the window asks for the telemetry archive: the time to file typed input
// under, and when a recording of unknown start began. Both take and give UTC.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace kestavo {

/// File > "Add input to archive…": asks for the UTC time to file the input box's lines under
/// (now by default). Empty when the operator cancels.
std::optional<std::int64_t> askInputTime(QWidget* parent, std::int64_t nowMs);

/// Asks when the recording `fileName` started (UTC), its name and metadata giving no time;
/// `guessMs` (its modification time less its length) is offered. Empty when the operator
/// keeps the guess, which is then filed as approximate.
std::optional<std::int64_t> askRecordingStart(QWidget* parent, const QString& fileName,
                                              std::int64_t guessMs);

} // namespace kestavo
