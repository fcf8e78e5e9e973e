// The history chart: a grid of rows with one value column, a current row and column, and
// a label per row, drawn as one line series over Qt Charts.
#pragma once

#include <QChartView>
#include <QString>
#include <optional>
#include <vector>

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

namespace kestavo {

class ChartControl : public QChartView {
public:
    explicit ChartControl(QWidget* parent = nullptr);

    /// Sets the number of rows (0 to 32767). Rows that remain keep their values and labels.
    bool setRowCount(int rows);
    int rowCount() const { return rowCount_; }

    /// Makes row r (1 to the row count) the current row.
    bool setRow(int r);
    int row() const { return row_; }

    /// Makes column c the current column; the chart has one column, so only 1 is accepted.
    bool setColumn(int c) { return c == 1; }

    /// Sets the value of the current data point.
    bool setData(double value);
    /// Sets the label of the current row.
    bool setRowLabel(const QString& label);

    std::optional<double> valueOfRow(int r) const;
    QString labelOfRow(int r) const;

    /// Holds the drawing back until the outermost batch ends, so that a plot replaces the
    /// series' points in one call.
    class Batch {
    public:
        explicit Batch(ChartControl& c) : c_(c) { ++c_.batchDepth_; }
        ~Batch() {
            if (--c_.batchDepth_ == 0 && c_.dirty_)
                c_.redraw();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ChartControl& c_;
    };

    /// What the series shows: one point per row that holds a value.
    const QLineSeries* series() const { return series_; }
    /// The labels shown on the row axis.
    QStringList axisLabels() const;

private:
    std::size_t currentIndex();
    void changed();
    void redraw();

    int rowCount_ = 0;
    int row_ = 1;
    std::vector<std::optional<double>> values_; // index r - 1
    std::vector<QString> labels_;               // index r - 1
    int batchDepth_ = 0;
    bool dirty_ = false;

    QLineSeries* series_;
    QCategoryAxis* rowAxis_;
    QValueAxis* valueAxis_;
};

} // namespace kestavo
