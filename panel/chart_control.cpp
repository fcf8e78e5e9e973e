#include "panel/chart_control.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kestavo {

namespace {

constexpr int kMaxRows = 32767;
constexpr int kMaxAxisLabels = 10;

// A step of 1, 2 or 5 times a power of ten that keeps the labels to about kMaxAxisLabels.
int labelStep(int rows) {
    int step = 1;
    for (;;) {
        for (int m : {1, 2, 5}) {
            if (rows / (step * m) < kMaxAxisLabels)
                return step * m;
        }
        step *= 10;
    }
}

} // namespace

ChartControl::ChartControl(QWidget* parent)
    // The view owns the chart it is built with; a chart set later would leave the view's
    // first one behind.
    : QChartView(new QChart, parent), series_(new QLineSeries), rowAxis_(new QCategoryAxis),
      valueAxis_(new QValueAxis) {
    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->addSeries(series_);
    series_->setPointsVisible(true);
    rowAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    rowAxis_->setRange(0.5, 1.5);
    valueAxis_->setRange(0, 1);
    chart->addAxis(rowAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    series_->attachAxis(rowAxis_);
    series_->attachAxis(valueAxis_);
    setRenderHint(QPainter::Antialiasing);
    setToolTip(QStringLiteral("graphical value"));
}

bool ChartControl::setRowCount(int rows) {
    if (rows < 0 || rows > kMaxRows)
        return false;
    if (rows == rowCount_)
        return true;
    rowCount_ = rows;
    if (values_.size() > static_cast<std::size_t>(rows)) {
        values_.resize(static_cast<std::size_t>(rows));
        labels_.resize(static_cast<std::size_t>(rows));
    }
    row_ = std::min(row_, std::max(rows, 1));
    changed();
    return true;
}

bool ChartControl::setRow(int r) {
    if (r < 1 || r > rowCount_)
        return false;
    row_ = r;
    return true;
}

// The current row's place in the value and label lists, which grow to reach it.
std::size_t ChartControl::currentIndex() {
    const auto index = static_cast<std::size_t>(row_ - 1);
    if (values_.size() <= index) {
        values_.resize(index + 1);
        labels_.resize(index + 1);
    }
    return index;
}

bool ChartControl::setData(double value) {
    if (row_ < 1 || row_ > rowCount_ || !std::isfinite(value))
        return false;
    auto& slot = values_[currentIndex()];
    if (slot != value) {
        slot = value;
        changed();
    }
    return true;
}

bool ChartControl::setRowLabel(const QString& label) {
    if (row_ < 1 || row_ > rowCount_)
        return false;
    QString& slot = labels_[currentIndex()];
    if (slot != label) {
        slot = label;
        changed();
    }
    return true;
}

std::optional<double> ChartControl::valueOfRow(int r) const {
    if (r < 1 || static_cast<std::size_t>(r) > values_.size())
        return std::nullopt;
    return values_[static_cast<std::size_t>(r - 1)];
}

QString ChartControl::labelOfRow(int r) const {
    if (r < 1 || static_cast<std::size_t>(r) > labels_.size())
        return {};
    return labels_[static_cast<std::size_t>(r - 1)];
}

QStringList ChartControl::axisLabels() const {
    return rowAxis_->categoriesLabels();
}

void ChartControl::changed() {
    dirty_ = true;
    if (batchDepth_ == 0)
        redraw();
}

void ChartControl::redraw() {
    dirty_ = false;

    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values_.size()));
    double lo = 0;
    double hi = 0;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!values_[i])
            continue;
        const double v = *values_[i];
        if (points.isEmpty())
            lo = hi = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        points.append(QPointF(static_cast<double>(i + 1), v));
    }
    if (points != series_->points())
        series_->replace(points);

    // Row axis: it ends at the last row that holds a value, so that the stored values span
    // the plot even when the row count runs far beyond them; every row's label while there
    // are few, a thinned set when there are many.
    const int lastRow = points.isEmpty() ? rowCount_ : static_cast<int>(points.last().x());
    const int step = labelStep(lastRow);
    QStringList labels;
    QList<int> at;
    for (int r = 1; r <= lastRow; r = (r == 1 && step > 1) ? step : r + step) {
        QString label = labelOfRow(r);
        labels.append(label.isEmpty() ? QString::number(r) : label);
        at.append(r);
    }
    if (labels != rowAxis_->categoriesLabels()) {
        for (const QString& l : rowAxis_->categoriesLabels())
            rowAxis_->remove(l);
        for (qsizetype i = 0; i < labels.size(); ++i)
            rowAxis_->append(labels[i], at[i]);
    }
    const double rowMax = std::max(lastRow, 1) + 0.5;
    if (rowAxis_->min() != 0.5 || rowAxis_->max() != rowMax)
        rowAxis_->setRange(0.5, rowMax);

    double yMin = 0;
    double yMax = 1;
    if (!points.isEmpty()) {
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 0.5);
        yMin = lo - pad;
        yMax = hi + pad;
    }
    if (valueAxis_->min() != yMin || valueAxis_->max() != yMax)
        valueAxis_->setRange(yMin, yMax);
}

} // namespace kestavo
