// Drawing the history chart: each channel's points decimated to the view's pixel columns and
// split into a segment per run between gaps, UTC ticks on the time axis, a y axis per channel
// on round numbers, red points beyond the limits.
#include "app/history/history_chart.h"

#include "app/models/chart_decimation.h"
#include "app/models/chart_gaps.h"
#include "app/models/nice_scale.h"
#include "panel/table/channel_table.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace kestavo {

using archive::ChannelPoint;

namespace {

// Line colours, none of them red (kept for values beyond the limits) and all readable on
// white.
const std::array<QColor, 8> kLineColors{
    QColor(31, 119, 180), QColor(44, 160, 44), QColor(148, 103, 189), QColor(255, 127, 14),
    QColor(23, 190, 207), QColor(140, 86, 75), QColor(188, 189, 34),  QColor(127, 127, 127)};

// Room one time label takes along the axis (pixels): "MM-dd HH:mm" and a gap.
constexpr int kTickLabelPixels = 110;

// An automatic y range leaves this share of the values' spread free above and below, so no
// point sits on the plot's edge.
constexpr double kAutoYMargin = 0.05;

// One wheel notch in QWheelEvent's angle units (eighths of a degree).
constexpr double kWheelNotch = 120.0;

// Room one value label takes up the y axis (pixels): a line of text and the space between
// two, so at most one tick per this many pixels.
constexpr int kValueTickPixels = 40;

// Size of the red points (pixels): larger than the line, so a single one stands out.
constexpr double kOutsideMarkerPixels = 7.0;

QList<QPointF> toQPoints(const std::vector<ChannelPoint>& points) {
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const ChannelPoint& p : points)
        out.append(QPointF(static_cast<double>(p.timeMs), p.value));
    return out;
}

} // namespace

struct HistoryChart::Plot {
    std::vector<ChannelPoint> points;
    QLineSeries* line = nullptr;
    /// The segments after the first (same colour, out of the legend); those beyond the
    /// segments drawn now are kept empty for the next redraw.
    std::vector<QLineSeries*> more;
    std::size_t drawn = 0;               // segments drawn now, the first included
    std::int64_t gapMs = kMinChartGapMs; // chartGapMs() of the points
    QScatterSeries* outside = nullptr;
    QValueAxis* axis = nullptr;
    std::optional<YRange> fixed;
};

const QColor& HistoryChart::outsideColor() {
    static const QColor red(220, 0, 0);
    return red;
}

HistoryChart::HistoryChart(QWidget* parent)
    // The view owns the chart it is built with.
    : QChartView(new QChart, parent), timeAxis_(new QCategoryAxis) {
    QChart* c = chart();
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignTop);
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setTitleText(QStringLiteral("UTC"));
    c->addAxis(timeAxis_, Qt::AlignBottom);
    setDragMode(QGraphicsView::NoDrag);
    setRubberBand(QChartView::NoRubberBand);
    setView(fromMs_, toMs_);
}

HistoryChart::~HistoryChart() = default;

void HistoryChart::setPoints(int channel, std::vector<ChannelPoint> points) {
    if (channel < 0 || channel >= kChannelCount)
        return;
    auto [it, added] = plots_.try_emplace(channel);
    Plot& plot = it->second;
    plot.points = std::move(points);
    plot.gapMs = chartGapMs(plot.points);
    if (added) {
        QChart* c = chart();
        QColor color = kLineColors[0];
        for (const QColor& candidate : kLineColors) {
            const bool used = std::any_of(plots_.begin(), plots_.end(), [&](const auto& p) {
                return p.second.line && p.second.line->color() == candidate;
            });
            if (!used) {
                color = candidate;
                break;
            }
        }
        const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(channel)];
        const QString name =
            QStringLiteral("%1 ").arg(channel) +
            chartTitle(QString::fromUtf8(info.caption), QString::fromUtf8(info.unit));
        plot.line = new QLineSeries;
        plot.line->setName(name);
        plot.line->setColor(color);
        plot.outside = new QScatterSeries;
        plot.outside->setColor(outsideColor());
        plot.outside->setBorderColor(outsideColor());
        plot.outside->setMarkerSize(kOutsideMarkerPixels);
        plot.axis = new QValueAxis;
        plot.axis->setLinePenColor(color);
        plot.axis->setLabelsColor(color);
        plot.axis->setTitleText(name);
        plot.axis->setTitleBrush(color);
        plot.axis->setGridLineVisible(plots_.size() == 1);
        c->addSeries(plot.line);
        c->addSeries(plot.outside);
        for (QLegendMarker* m : c->legend()->markers(plot.outside))
            m->setVisible(false);
        // Alternately left and right, so two channels' labels never overlap.
        c->addAxis(plot.axis, plots_.size() % 2 == 1 ? Qt::AlignLeft : Qt::AlignRight);
        for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(plot.line),
                                   static_cast<QAbstractSeries*>(plot.outside)}) {
            s->attachAxis(timeAxis_);
            s->attachAxis(plot.axis);
        }
    }
    redraw();
}

void HistoryChart::appendPoints(int channel, std::span<const ChannelPoint> points) {
    const auto it = plots_.find(channel);
    if (it == plots_.end() || points.empty())
        return;
    std::vector<ChannelPoint>& held = it->second.points;
    for (const ChannelPoint& p : points)
        if (held.empty() || p.timeMs >= held.back().timeMs)
            held.push_back(p);
    it->second.gapMs = chartGapMs(held);
    redraw();
}

void HistoryChart::dropBefore(std::int64_t ms) {
    for (auto& [channel, plot] : plots_) {
        auto& pts = plot.points;
        pts.erase(pts.begin(), std::lower_bound(pts.begin(), pts.end(), ms,
                                                [](const ChannelPoint& p, std::int64_t t) {
                                                    return p.timeMs < t;
                                                }));
        plot.gapMs = chartGapMs(pts);
    }
    redraw();
}

void HistoryChart::removeChannel(int channel) {
    const auto it = plots_.find(channel);
    if (it == plots_.end())
        return;
    QChart* c = chart();
    Plot& plot = it->second;
    c->removeSeries(plot.line);
    c->removeSeries(plot.outside);
    for (QLineSeries* s : plot.more) {
        c->removeSeries(s);
        delete s;
    }
    c->removeAxis(plot.axis);
    delete plot.line;
    delete plot.outside;
    delete plot.axis;
    plots_.erase(it);
    // The first axis left carries the grid.
    if (!plots_.empty())
        plots_.begin()->second.axis->setGridLineVisible(true);
}

std::vector<int> HistoryChart::channels() const {
    std::vector<int> out;
    for (const auto& entry : plots_)
        out.push_back(entry.first);
    return out;
}

const std::vector<ChannelPoint>* HistoryChart::pointsOf(int channel) const {
    const auto it = plots_.find(channel);
    return it == plots_.end() ? nullptr : &it->second.points;
}

void HistoryChart::setLimits(const ChannelLimits& limits) {
    limits_ = limits;
    redraw();
}

void HistoryChart::setFixedYRange(int channel, std::optional<YRange> range) {
    const auto it = plots_.find(channel);
    if (it == plots_.end())
        return;
    if (range && !(range->low < range->high))
        return;
    it->second.fixed = range;
    redraw();
}

std::optional<YRange> HistoryChart::fixedYRange(int channel) const {
    const auto it = plots_.find(channel);
    return it == plots_.end() ? std::nullopt : it->second.fixed;
}

void HistoryChart::setView(std::int64_t fromMs, std::int64_t toMs) {
    if (toMs < fromMs)
        std::swap(fromMs, toMs);
    if (toMs - fromMs < kMinViewSpanMs) {
        const std::int64_t middle = fromMs + (toMs - fromMs) / 2;
        fromMs = middle - kMinViewSpanMs / 2;
        toMs = fromMs + kMinViewSpanMs;
    }
    fromMs_ = fromMs;
    toMs_ = toMs;
    timeAxis_->setRange(static_cast<double>(fromMs_), static_cast<double>(toMs_));
    redraw();
}

void HistoryChart::zoom(double factor, std::int64_t aboutMs) {
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    aboutMs = std::clamp(aboutMs, fromMs_, toMs_);
    const double before = static_cast<double>(aboutMs - fromMs_) * factor;
    const double after = static_cast<double>(toMs_ - aboutMs) * factor;
    setView(aboutMs - static_cast<std::int64_t>(std::llround(before)),
            aboutMs + static_cast<std::int64_t>(std::llround(after)));
}

void HistoryChart::pan(std::int64_t byMs) {
    setView(fromMs_ + byMs, toMs_ + byMs);
}

QValueAxis* HistoryChart::valueAxis(int channel) const {
    const auto it = plots_.find(channel);
    return it == plots_.end() ? nullptr : it->second.axis;
}

QLineSeries* HistoryChart::line(int channel) const {
    const auto it = plots_.find(channel);
    return it == plots_.end() ? nullptr : it->second.line;
}

std::vector<QLineSeries*> HistoryChart::lineSegments(int channel) const {
    const auto it = plots_.find(channel);
    if (it == plots_.end())
        return {};
    const Plot& plot = it->second;
    std::vector<QLineSeries*> out;
    for (std::size_t i = 0; i < plot.drawn; ++i)
        out.push_back(i == 0 ? plot.line : plot.more[i - 1]);
    return out;
}

QLineSeries* HistoryChart::segmentSeries(Plot& plot, std::size_t index) {
    if (index == 0)
        return plot.line;
    while (plot.more.size() < index) {
        auto* s = new QLineSeries;
        s->setName(plot.line->name());
        s->setColor(plot.line->color());
        QChart* c = chart();
        c->addSeries(s);
        for (QLegendMarker* m : c->legend()->markers(s))
            m->setVisible(false);
        s->attachAxis(timeAxis_);
        s->attachAxis(plot.axis);
        plot.more.push_back(s);
    }
    return plot.more[index - 1];
}

QScatterSeries* HistoryChart::outsidePoints(int channel) const {
    const auto it = plots_.find(channel);
    return it == plots_.end() ? nullptr : it->second.outside;
}

std::int64_t HistoryChart::timeAtX(double x) const {
    const QRectF area = chart()->plotArea();
    const double share = area.width() > 0 ? (x - area.left()) / area.width() : 0.5;
    return fromMs_ +
           static_cast<std::int64_t>(std::llround(share * static_cast<double>(toMs_ - fromMs_)));
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / kWheelNotch;
    if (notches == 0) {
        event->ignore();
        return;
    }
    zoom(std::pow(kWheelZoomFactor, notches), timeAtX(event->position().x()));
    event->accept();
    if (onOperatorView_)
        onOperatorView_();
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position();
    dragViewFromMs_ = fromMs_;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        QChartView::mouseMoveEvent(event);
        return;
    }
    const double width = chart()->plotArea().width();
    if (width <= 0)
        return;
    const double dx = event->position().x() - dragFrom_->x();
    const auto byMs =
        static_cast<std::int64_t>(std::llround(-dx / width * static_cast<double>(toMs_ - fromMs_)));
    pan(dragViewFromMs_ + byMs - fromMs_);
    event->accept();
    if (onOperatorView_)
        onOperatorView_();
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_ || event->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    dragFrom_.reset();
    unsetCursor();
    event->accept();
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    redraw();
}

void HistoryChart::setTimeTicks() {
    for (const QString& label : timeAxis_->categoriesLabels())
        timeAxis_->remove(label);
    const int maxTicks = std::max(2, width() / kTickLabelPixels);
    timeAxis_->setStartValue(static_cast<double>(fromMs_));
    for (const TimeTick& tick : utcTicks(fromMs_, toMs_, maxTicks))
        timeAxis_->append(tick.label, static_cast<double>(tick.ms));
}

void HistoryChart::redraw() {
    setTimeTicks();
    // Columns: the view's width, never less than the plot's, so no pixel column is merged.
    const int columns = std::max(width(), 1);
    for (auto& [channel, plot] : plots_)
        redrawPlot(channel, plot, columns);
}

void HistoryChart::redrawPlot(int channel, Plot& plot, int columns) {
    const std::vector<std::vector<ChannelPoint>> segments =
        drawnSegments(plot.points, plot.gapMs, fromMs_, toMs_, columns);
    plot.drawn = segments.size();
    for (std::size_t i = 0; i < segments.size(); ++i)
        segmentSeries(plot, i)->replace(toQPoints(segments[i]));
    if (segments.empty())
        plot.line->clear();
    for (std::size_t i = std::max<std::size_t>(segments.size(), 1); i <= plot.more.size(); ++i)
        plot.more[i - 1]->clear();
    std::vector<ChannelPoint> outside;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const std::vector<ChannelPoint>& shown : segments) {
        for (const ChannelPoint& p : shown) {
            if (outsideLimits(limits_, channel, p.value))
                outside.push_back(p);
            if (p.timeMs >= fromMs_ && p.timeMs <= toMs_) {
                low = std::min(low, p.value);
                high = std::max(high, p.value);
            }
        }
    }
    plot.outside->replace(toQPoints(outside));
    if (plot.fixed)
        return setValueAxis(plot, plot.fixed->low, plot.fixed->high, true);
    // Zoomed into a gap between two points of a run: the range of the line that crosses.
    if (low > high) {
        for (const std::vector<ChannelPoint>& shown : segments) {
            for (const ChannelPoint& p : shown) {
                low = std::min(low, p.value);
                high = std::max(high, p.value);
            }
        }
    }
    if (low > high) {
        low = 0; // nothing to show
        high = 1;
    }
    const double spread = high - low;
    const double margin =
        spread > 0 ? spread * kAutoYMargin : std::max(std::abs(low) * kAutoYMargin, 1.0);
    setValueAxis(plot, low - margin, high + margin, false);
}

void HistoryChart::setValueAxis(Plot& plot, double low, double high, bool fixed) {
    const int maxTicks =
        std::max(2, static_cast<int>(chart()->plotArea().height()) / kValueTickPixels);
    const NiceScale scale =
        fixed ? niceTicksWithin(low, high, maxTicks) : niceScale(low, high, maxTicks);
    plot.axis->setRange(scale.low, scale.high);
    // Ticks on the step's multiples: on the ends of an automatic range, inside a fixed one.
    plot.axis->setTickType(QValueAxis::TicksDynamic);
    plot.axis->setTickAnchor(0.0);
    plot.axis->setTickInterval(scale.step);
    plot.axis->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
}

} // namespace kestavo
