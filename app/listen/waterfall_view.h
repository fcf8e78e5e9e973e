// A scrolling waterfall: each new spectrum row at the top, older rows moving down, with a
// mark at the tone being followed.
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

namespace kestavo {

class WaterfallView : public QWidget {
public:
    explicit WaterfallView(QWidget* parent = nullptr);

    /// Adds a row of powers in dB, spread evenly from `lowHz` to `highHz`, and marks
    /// `toneHz` (0: no mark).
    void addRow(const std::vector<float>& powersDb, double lowHz, double highHz, double toneHz);

    /// The tone marked on the newest row, 0 when none.
    double markedTone() const { return toneHz_; }

    QSize sizeHint() const override { return {330, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image_;
    double lowHz_ = 0, highHz_ = 1, toneHz_ = 0;
};

} // namespace kestavo
