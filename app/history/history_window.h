// File > "Telemetry history…": a window of its own over the telemetry archive, with the
// latest frame of each kind and its age, channels plotted against UTC time, the operator's
// limits in red, and the shown span of time exported as CSV.
#pragma once

#include "app/history/history_chart.h"
#include "app/models/channel_limits.h"
#include "app/models/history_range.h"
#include "archive/telemetry_archive.h"
#include "base/failure.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace kestavo {

/// Columns of the latest-values tree: a kind (its children: channels), the value as the
/// panel shows it (an AS1 line's text), the unit, the UTC time and the age of the frame, and
/// who heard it (heardBySummary(); its tooltip, like the time's, each reception with its UTC
/// time).
enum HistoryColumn {
    kColumnName = 0,
    kColumnValue,
    kColumnUnit,
    kColumnTime,
    kColumnAge,
    kColumnHeardBy
};

/// How often the ages in the latest-values tree are brought up to date (milliseconds):
/// they are shown to the minute.
inline constexpr int kAgeUpdateMs = 30'000;

/// The window, with these children by objectName: "latestTree" (QTreeWidget, a top-level
/// item per kind AS1 to AS5, a child per channel), "channelList" (QListWidget, a checkable
/// item per channel 0 to 28, the channel number in Qt::UserRole), "historyChart"
/// (HistoryChart), "rangeBox" (QComboBox in HistoryRange order), "fixedYCheck",
/// "yLowSpin", "yHighSpin" (the y range of the channel current in the list),
/// "wholeRangeButton" (back to the range chosen after a zoom), "exportButton",
/// "limitsButton" (reads the limits file again) and "statusLabel".
/// The archive must outlive the window. Closing the window hides it; its parent deletes it.
class HistoryWindow : public QWidget {
public:
    explicit HistoryWindow(archive::TelemetryArchive& archive, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    /// Reads what the archive gained since the last call: the latest frames, and the
    /// plotted channels' new points (a whole read again only when the span shown changes,
    /// or when frames came in before the newest one, as when an older recording is heard).
    void refresh();

    /// Plots a channel (or takes it off), as a tick in the channel list does.
    void setChannelPlotted(int channel, bool plotted);
    /// Chooses a span of time, as the range box does.
    void setRange(HistoryRange range);
    /// The span of time the chart shows (after any zoom or drag).
    TimeSpan shownSpan() const;
    /// Writes the CSV of the span shown to a file; a failure when it could not.
    Failure exportShownSpan(const QString& path);
    /// Reads the limits file again (channelLimitsPath()).
    void reloadLimits();
    /// The clock ages and the last day and week are counted from (UTC milliseconds);
    /// the system clock unless set.
    void setClock(std::function<std::int64_t()> nowMs);

    HistoryChart* chart() const { return chart_; }

private:
    /// The channel a list item stands for; -1 for none.
    static int channelOfItem(const QListWidgetItem* item);
    void buildWidgets();
    void showLatest(const std::vector<archive::StoredFrame>& latest);
    void showAges();
    void reload();
    bool readTail(std::int64_t frameCount);
    std::int64_t passStart();
    void fitView();
    void showYControls();
    void applyYControls();
    void exportWithDialog();
    void report(const archive::ArchiveError& error);

    archive::TelemetryArchive& archive_;
    std::function<std::int64_t()> now_;
    ChannelLimitsFile limits_;
    HistoryRange range_ = HistoryRange::LastPass;
    TimeSpan span_;                // the span the plotted points were read over
    std::int64_t frameCount_ = -1; // frames in the archive when the points were read
    std::int64_t loadedToMs_ = 0;  // the points are read up to this time
    std::int64_t firstMs_ = 0;     // the archive's earliest and latest frame
    std::int64_t latestMs_ = 0;
    bool haveFrames_ = false;
    bool operatorView_ = false;             // zoomed or dragged: refresh leaves the view alone
    std::vector<std::int64_t> latestTimes_; // per kind AS1 to AS5, for the ages; -1 for none
    std::array<std::optional<YRange>, kChannelCount> fixedY_{}; // by the operator, per channel

    QTreeWidget* latestTree_ = nullptr;
    QListWidget* channelList_ = nullptr;
    HistoryChart* chart_ = nullptr;
    QComboBox* rangeBox_ = nullptr;
    QCheckBox* fixedYCheck_ = nullptr;
    QDoubleSpinBox* yLowSpin_ = nullptr;
    QDoubleSpinBox* yHighSpin_ = nullptr;
    QLabel* yLabel_ = nullptr;
    QPushButton* wholeRangeButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* limitsButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer* ageTimer_ = nullptr;
};

} // namespace kestavo
