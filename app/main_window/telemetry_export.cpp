#include "app/main_window/telemetry_export.h"

#include "app/models/save_whole.h"
#include "panel/table/channel_table.h"
#include "panel/table/row_cells.h"

#include <QDir>
#include <QFileDialog>
#include <algorithm>

namespace kestavo {

std::string telemetryCsv(const TelemetryStore& store) {
    std::string out(kValueCellsHeader);
    out += "\r\n";
    for (ChannelGroup g : kAllGroups) {
        const FrameStore& frames = store.storeOf(g);
        const std::int64_t held = std::min<std::int64_t>(frames.frameCount(), kSlotCount);
        for (std::int64_t slot = 1; slot <= held; ++slot) {
            for (int channel = firstChannel(g); channel <= lastChannel(g); ++channel) {
                const double value = frames.valueAt(slot, channel).value_or(0.0);
                char display[kDisplayBufferSize];
                const int len = formatChannelValueTo(
                    ChannelTable[static_cast<std::size_t>(channel)].display, value, display);
                appendCsvValueCells(out,
                                    {groupTag(g), slot, channel, value,
                                     std::string_view(display, static_cast<std::size_t>(len))});
                out += "\r\n";
            }
        }
    }
    return out;
}

Failure writeTelemetryCsv(const TelemetryStore& store, const QString& path) {
    const std::string csv = telemetryCsv(store);
    return saveWhole(path, csv);
}

void exportTelemetry(QWidget* parent, const TelemetryStore& store,
                     const std::function<void(const QString&, const QString&, bool)>& message) {
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Export telemetry"),
                                     QDir::home().filePath(QStringLiteral("kestavo_telemetry.csv")),
                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    if (const Failure failure = writeTelemetryCsv(store, path); failure.failed())
        message(QStringLiteral("Error"),
                QStringLiteral("The telemetry could not be saved as %1: %2")
                    .arg(path, QString::fromStdString(failure.reason)),
                false);
}

} // namespace kestavo
