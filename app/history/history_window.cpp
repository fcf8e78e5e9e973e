// The telemetry history window: reading the archive as it grows, and the operator's choices
// of channels, span of time, y range and export (its widgets are built in
// history_window_widgets.cpp).
#include "app/history/history_window.h"

#include "app/history/history_chart.h"
#include "app/history/history_csv.h"
#include "app/models/heard_by.h"
#include "archive/time/utc_time.h"
#include "panel/table/channel_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kestavo {

using archive::ArchiveError;
using archive::ChannelPoint;
using archive::FrameKind;
using archive::FrameQuery;
using archive::StoredFrame;

namespace {

// The chart leaves this share of the span free on either side, so the first and the last
// point are not drawn on the plot's edge.
constexpr double kViewPadShare = 0.02;

// The span read first when looking for the start of the last pass (milliseconds), widened
// fourfold until the pass's start is in it: a few passes' worth.
constexpr std::int64_t kPassSearchMs = 6 * 60 * 60 * 1000;

// What an empty chart shows of the time before now (milliseconds) for the last pass and
// everything, where the archive gives no span.
constexpr std::int64_t kEmptyViewMs = 60 * 60 * 1000;

QTreeWidgetItem* kindItem(QTreeWidget* tree, FrameKind kind) {
    return tree->topLevelItem(static_cast<int>(kind) - 1);
}

} // namespace

int HistoryWindow::channelOfItem(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

HistoryWindow::HistoryWindow(archive::TelemetryArchive& archive, QWidget* parent)
    : QWidget(parent, Qt::Window), archive_(archive), now_(&archive::nowUtcMs),
      latestTimes_(archive::kFrameKindCount, -1) {
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("Telemetry history"));
    buildWidgets();
    reloadLimits(); // and the first reading of the archive
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::setClock(std::function<std::int64_t()> nowMs) {
    now_ = std::move(nowMs);
    frameCount_ = -1; // the last day and week move with the clock
    refresh();
}

void HistoryWindow::reloadLimits() {
    limits_ = loadChannelLimits(channelLimitsPath());
    chart_->setLimits(limits_.limits);
    statusLabel_->setText(limits_.warnings.join(QLatin1Char('\n')));
    refresh(); // the latest values coloured anew
}

void HistoryWindow::report(const ArchiveError& error) {
    statusLabel_->setText(QString::fromStdString(error.message));
}

void HistoryWindow::refresh() {
    std::int64_t frames = 0;
    std::int64_t receptions = 0;
    if (const ArchiveError e = archive_.counts(frames, receptions); e.failed())
        return report(e);
    std::vector<StoredFrame> latest;
    if (const ArchiveError e = archive_.latestFrames(latest); e.failed())
        return report(e);
    showLatest(latest);
    if (frameCount_ < 0 || (frames != frameCount_ && range_ == HistoryRange::LastPass &&
                            passStart() != span_.fromMs)) {
        return reload();
    }
    if (frames != frameCount_ && !readTail(frames))
        return reload();
    if (range_ == HistoryRange::Day || range_ == HistoryRange::Week) {
        const TimeSpan moved = spanOfRange(range_, now_(), 0);
        if (moved.fromMs > span_.fromMs) {
            chart_->dropBefore(moved.fromMs);
            span_ = moved;
        }
    }
    fitView();
}

void HistoryWindow::showLatest(const std::vector<StoredFrame>& latest) {
    std::fill(latestTimes_.begin(), latestTimes_.end(), -1);
    haveFrames_ = !latest.empty();
    const QString separator = QLocale().decimalPoint();
    for (const StoredFrame& f : latest) {
        const int k = static_cast<int>(f.key.kind);
        latestTimes_[static_cast<std::size_t>(k - 1)] = f.key.timeMs;
        QTreeWidgetItem* item = kindItem(latestTree_, f.key.kind);
        item->setText(kColumnTime,
                      QString::fromStdString(archive::formatUtc(f.key.timeMs)) +
                          (f.approximate ? QStringLiteral(" (approximate)") : QString()));
        std::vector<Hearing> hearings;
        if (const ArchiveError e = frameHearings(archive_, f.key, hearings); e.failed())
            report(e);
        const QString heard = hearingLines(hearings).join(QLatin1Char('\n'));
        item->setText(kColumnHeardBy, heardBySummary(hearings));
        item->setToolTip(kColumnHeardBy, heard);
        item->setToolTip(kColumnTime, heard);
        if (f.key.kind == FrameKind::AS1) {
            item->setText(kColumnValue, QString::fromStdString(f.text));
            continue;
        }
        const ChannelGroup group = archive::groupOfKind(static_cast<FrameKind>(k));
        for (int c = firstChannel(group); c <= lastChannel(group); ++c) {
            QTreeWidgetItem* row = item->child(c - firstChannel(group));
            const auto value = f.value(c);
            const auto text =
                value ? formatChannelValue(ChannelTable[static_cast<std::size_t>(c)].display,
                                           *value, separator)
                      : std::nullopt;
            row->setText(kColumnValue, text.value_or(QString()));
            const bool outside = value && outsideLimits(limits_.limits, c, *value);
            row->setForeground(kColumnValue,
                               outside ? QBrush(HistoryChart::outsideColor()) : QBrush());
            row->setForeground(kColumnName,
                               outside ? QBrush(HistoryChart::outsideColor()) : QBrush());
        }
    }
    latestMs_ = haveFrames_ ? *std::max_element(latestTimes_.begin(), latestTimes_.end()) : 0;
    showAges();
}

void HistoryWindow::showAges() {
    const std::int64_t now = now_();
    for (int k = 0; k < archive::kFrameKindCount; ++k) {
        const std::int64_t t = latestTimes_[static_cast<std::size_t>(k)];
        latestTree_->topLevelItem(k)->setText(kColumnAge, t < 0 ? QString() : ageText(now - t));
    }
}

std::int64_t HistoryWindow::passStart() {
    if (!haveFrames_)
        return 0;
    std::vector<std::int64_t> times;
    for (std::int64_t window = kPassSearchMs;; window *= 4) {
        FrameQuery query;
        query.fromMs = latestMs_ - std::min(window, latestMs_ - firstMs_);
        query.toMs = latestMs_;
        times.clear();
        const ArchiveError e = archive_.visitFrames(query, [&](const StoredFrame& f) {
            times.push_back(f.key.timeMs);
            return true;
        });
        if (e.failed()) {
            report(e);
            return latestMs_;
        }
        const std::int64_t start = lastRunStart(times, kPassGapMs);
        // Done when a gap ends the run inside the window, or the window holds everything.
        if (times.empty() || start - query.fromMs > kPassGapMs || query.fromMs <= firstMs_)
            return times.empty() ? latestMs_ : start;
    }
}

void HistoryWindow::reload() {
    std::int64_t frames = 0;
    std::int64_t receptions = 0;
    if (const ArchiveError e = archive_.counts(frames, receptions); e.failed())
        return report(e);
    firstMs_ = latestMs_;
    if (const ArchiveError e = archive_.visitFrames({},
                                                    [&](const StoredFrame& f) {
                                                        firstMs_ = f.key.timeMs;
                                                        return false;
                                                    });
        e.failed()) {
        return report(e);
    }
    span_ = spanOfRange(range_, now_(), range_ == HistoryRange::LastPass ? passStart() : 0);
    loadedToMs_ = haveFrames_ ? latestMs_ : std::numeric_limits<std::int64_t>::min();
    for (int channel : chart_->channels()) {
        std::vector<ChannelPoint> points;
        if (haveFrames_) {
            if (const ArchiveError e =
                    archive_.channelSeries(channel, span_.fromMs, loadedToMs_, points);
                e.failed()) {
                return report(e);
            }
        }
        chart_->setPoints(channel, std::move(points));
    }
    frameCount_ = frames;
    fitView();
}

bool HistoryWindow::readTail(std::int64_t frameCount) {
    std::vector<StoredFrame> tail;
    FrameQuery query;
    query.fromMs = loadedToMs_ + 1;
    if (const ArchiveError e = archive_.frames(query, tail); e.failed()) {
        report(e);
        return false;
    }
    // Frames stored before the newest one read (an older recording heard) are not in the
    // tail: the counts tell, and the whole span is read again.
    if (frameCount_ + static_cast<std::int64_t>(tail.size()) != frameCount)
        return false;
    for (int channel : chart_->channels()) {
        std::vector<ChannelPoint> points;
        for (const StoredFrame& f : tail)
            if (const auto v = f.value(channel); v && !std::isnan(*v))
                points.push_back({f.key.timeMs, *v});
        chart_->appendPoints(channel, points);
    }
    if (!tail.empty())
        loadedToMs_ = tail.back().key.timeMs;
    frameCount_ = frameCount;
    return true;
}

void HistoryWindow::fitView() {
    if (operatorView_)
        return;
    const std::int64_t now = now_();
    std::int64_t from = span_.fromMs;
    std::int64_t to = range_ == HistoryRange::Day || range_ == HistoryRange::Week ? now : latestMs_;
    if (range_ == HistoryRange::Everything)
        from = firstMs_;
    if (!haveFrames_ && (range_ == HistoryRange::LastPass || range_ == HistoryRange::Everything)) {
        from = now - kEmptyViewMs;
        to = now;
    }
    const auto pad = static_cast<std::int64_t>(static_cast<double>(to - from) * kViewPadShare);
    chart_->setView(from - pad, to + pad);
    showYControls();
}

TimeSpan HistoryWindow::shownSpan() const {
    return {std::max(chart_->viewFromMs(), span_.fromMs), chart_->viewToMs()};
}

void HistoryWindow::setRange(HistoryRange range) {
    range_ = range;
    operatorView_ = false;
    if (rangeBox_->currentIndex() != static_cast<int>(range)) {
        const QSignalBlocker block(rangeBox_);
        rangeBox_->setCurrentIndex(static_cast<int>(range));
    }
    reload();
}

void HistoryWindow::setChannelPlotted(int channel, bool plotted) {
    if (channel < 0 || channel >= kChannelCount)
        return;
    QListWidgetItem* item = channelList_->item(channel);
    if ((item->checkState() == Qt::Checked) != plotted) {
        const QSignalBlocker block(channelList_);
        item->setCheckState(plotted ? Qt::Checked : Qt::Unchecked);
    }
    if (!plotted) {
        chart_->removeChannel(channel);
        return showYControls();
    }
    if (chart_->pointsOf(channel))
        return;
    std::vector<ChannelPoint> points;
    if (haveFrames_ && frameCount_ >= 0) {
        if (const ArchiveError e =
                archive_.channelSeries(channel, span_.fromMs, loadedToMs_, points);
            e.failed()) {
            report(e);
        }
    }
    chart_->setPoints(channel, std::move(points));
    if (fixedY_[static_cast<std::size_t>(channel)])
        chart_->setFixedYRange(channel, fixedY_[static_cast<std::size_t>(channel)]);
    showYControls();
}

void HistoryWindow::showYControls() {
    const int channel = channelOfItem(channelList_->currentItem());
    if (channel < 0)
        return;
    yLabel_->setText(QStringLiteral("Channel %1:").arg(channel));
    const std::optional<YRange> fixed = fixedY_[static_cast<std::size_t>(channel)];
    const QSignalBlocker blockCheck(fixedYCheck_);
    const QSignalBlocker blockLow(yLowSpin_);
    const QSignalBlocker blockHigh(yHighSpin_);
    fixedYCheck_->setChecked(fixed.has_value());
    if (fixed) {
        yLowSpin_->setValue(fixed->low);
        yHighSpin_->setValue(fixed->high);
    } else if (const QValueAxis* axis = chart_->valueAxis(channel)) {
        // The automatic range as it stands: where a fixed one is likely to start from.
        yLowSpin_->setValue(axis->min());
        yHighSpin_->setValue(axis->max());
    }
    yLowSpin_->setEnabled(fixed.has_value());
    yHighSpin_->setEnabled(fixed.has_value());
}

void HistoryWindow::applyYControls() {
    const int channel = channelOfItem(channelList_->currentItem());
    if (channel < 0)
        return;
    const bool fixed = fixedYCheck_->isChecked();
    yLowSpin_->setEnabled(fixed);
    yHighSpin_->setEnabled(fixed);
    std::optional<YRange> range;
    if (fixed) {
        if (!(yLowSpin_->value() < yHighSpin_->value())) {
            statusLabel_->setText(
                QStringLiteral("The y range's low end must lie below its high end."));
            return;
        }
        range = YRange{yLowSpin_->value(), yHighSpin_->value()};
    }
    fixedY_[static_cast<std::size_t>(channel)] = range;
    chart_->setFixedYRange(channel, range);
}

Failure HistoryWindow::exportShownSpan(const QString& path) {
    return writeHistoryCsv(archive_, shownSpan(), path);
}

void HistoryWindow::exportWithDialog() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Export telemetry history"),
                                     QDir::home().filePath(QStringLiteral("kestavo_history.csv")),
                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    if (const Failure failure = exportShownSpan(path); failure.failed())
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("The telemetry history could not be saved as %1: %2")
                                 .arg(path, QString::fromStdString(failure.reason)));
}

} // namespace kestavo
