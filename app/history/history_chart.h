// The telemetry history window's chart: channels against UTC time, each on a y axis of its
// own labelled with round numbers, drawn decimated to the pixel columns and broken between
// passes, with wheel zoom and drag along the time axis.
#pragma once

#include "app/models/channel_limits.h"
#include "archive/archive_records.h"

#include <QChartView>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace kestavo {

/// A y range fixed by the operator.
struct YRange {
    double low;
    double high;
};

/// One wheel notch (120 eighths of a degree) narrows the time shown to this share of it;
/// a notch back widens it by the inverse. Five notches make a factor of three.
inline constexpr double kWheelZoomFactor = 0.8;

/// The narrowest span of time the chart shows (milliseconds): half the beacon's line spacing
/// of about 20 s, so at least one frame of a kind is always near.
inline constexpr std::int64_t kMinViewSpanMs = 10'000;

class HistoryChart : public QChartView {
public:
    explicit HistoryChart(QWidget* parent = nullptr);
    ~HistoryChart() override;

    /// Plots a channel (0 to 28) with these points (in order of time), replacing what it
    /// showed; a channel not yet plotted gets a line and a y axis of its own.
    void setPoints(int channel, std::vector<archive::ChannelPoint> points);
    /// Adds points later than the channel's last; nothing for a channel not plotted.
    void appendPoints(int channel, std::span<const archive::ChannelPoint> points);
    /// Drops the points before a time from every channel.
    void dropBefore(std::int64_t ms);
    /// Takes a channel off the chart, with its axis.
    void removeChannel(int channel);
    /// The channels plotted, in number order.
    std::vector<int> channels() const;
    /// All points held for a channel (not only those drawn); null for one not plotted.
    const std::vector<archive::ChannelPoint>* pointsOf(int channel) const;

    /// The limits beyond which points are drawn in red.
    void setLimits(const ChannelLimits& limits);

    /// Fixes a channel's y range, or with nothing makes it follow the points in view.
    void setFixedYRange(int channel, std::optional<YRange> range);
    std::optional<YRange> fixedYRange(int channel) const;

    /// Shows the span of time [fromMs, toMs] (widened to kMinViewSpanMs about its middle).
    void setView(std::int64_t fromMs, std::int64_t toMs);
    std::int64_t viewFromMs() const { return fromMs_; }
    std::int64_t viewToMs() const { return toMs_; }
    /// Narrows (factor < 1) or widens the span shown about a time in it.
    void zoom(double factor, std::int64_t aboutMs);
    /// Moves the span shown later (positive) or earlier in time.
    void pan(std::int64_t byMs);
    /// Called after a zoom or a drag by the operator (not after setView).
    void setOnOperatorView(std::function<void()> f) { onOperatorView_ = std::move(f); }

    /// The chart's parts, for the window and the tests.
    QCategoryAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* valueAxis(int channel) const;
    /// The channel's first line segment, the one named in the legend.
    QLineSeries* line(int channel) const;
    /// The line segments drawn for a channel, in order of time, one per run of points between
    /// gaps (chartGapMs()); none for a channel not plotted or with nothing in view.
    std::vector<QLineSeries*> lineSegments(int channel) const;
    QScatterSeries* outsidePoints(int channel) const;

    /// The colour of the points outside a channel's limits.
    static const QColor& outsideColor();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Plot;
    void redraw();
    void redrawPlot(int channel, Plot& plot, int columns);
    void setTimeTicks();
    void setValueAxis(Plot& plot, double low, double high, bool fixed);
    QLineSeries* segmentSeries(Plot& plot, std::size_t index);
    std::int64_t timeAtX(double x) const;

    std::map<int, Plot> plots_;
    ChannelLimits limits_{};
    std::int64_t fromMs_ = 0;
    std::int64_t toMs_ = kMinViewSpanMs;
    QCategoryAxis* timeAxis_;
    std::optional<QPointF> dragFrom_;
    std::int64_t dragViewFromMs_ = 0;
    std::function<void()> onOperatorView_;
};

} // namespace kestavo
