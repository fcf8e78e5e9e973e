/*
 * Keeps the picture in image_, one pixel row for each spectrum, and copies it to the screen when
 * painting. addRow shifts the image and colours its top row; the tone mark is drawn over it in
 * paintEvent and so does not scroll.
 */
#include "app/listen/waterfall_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestavo {

namespace {

// Dark blue through yellow to white over 60 dB above the row's noise floor.
QRgb heat(float aboveFloorDb) {
    // At the floor the colour is (0, 0, 80), at 20 dB above it (255, 127, 0), and from 40 dB on
    // (255, 255, 175).
    const float t = std::clamp(aboveFloorDb / 40.0f, 0.0f, 1.0f);
    const int r = int(255 * std::min(1.0f, 2 * t));
    const int g = int(255 * std::clamp(2 * t - 0.5f, 0.0f, 1.0f));
    const int b = int(80 + 175 * std::clamp(2 * t - 1.0f, 0.0f, 1.0f) - 80 * std::min(1.0f, 2 * t));
    return qRgb(r, g, std::clamp(b, 0, 255));
}

} // namespace

WaterfallView::WaterfallView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(200, 80);
    // Qt then skips clearing the background, so paintEvent must cover the whole widget;
    // resizeEvent keeps image_ at the widget's size for that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaterfallView::resizeEvent(QResizeEvent*) {
    QImage next(size(), QImage::Format_RGB32);
    next.fill(Qt::black);
    if (!image_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
}

void WaterfallView::addRow(const std::vector<float>& powersDb, double lowHz, double highHz,
                           double toneHz) {
    lowHz_ = lowHz;
    highHz_ = highHz;
    toneHz_ = toneHz;
    if (image_.isNull() || powersDb.empty())
        return;
    // Older rows move down by one.
    const int w = image_.width();
    const int h = image_.height();
    const qsizetype line = image_.bytesPerLine();
    std::memmove(image_.bits() + line, image_.bits(), std::size_t(line * (h - 1)));
    // nth_element reorders its input, so it works on a copy. The median serves as the floor
    // because a strong tone in a few bins hardly moves it.
    std::vector<float> sorted(powersDb);
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    const float floorDb = sorted[sorted.size() / 2];
    auto* top = reinterpret_cast<QRgb*>(image_.scanLine(0));
    for (int x = 0; x < w; ++x) {
        // Spreads the bins over the width: with 100 bins and 330 columns, column 165 takes bin 49
        // and column 329 takes bin 99.
        const auto bin = std::size_t(double(x) * double(powersDb.size() - 1) / std::max(1, w - 1));
        top[x] = heat(powersDb[bin] - floorDb);
    }
    update();
}

void WaterfallView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, image_);
    // The strict comparisons also rule out an empty range, so the division below cannot be by
    // zero.
    if (toneHz_ > lowHz_ && toneHz_ < highHz_) {
        const int x = int((toneHz_ - lowHz_) / (highHz_ - lowHz_) * (width() - 1));
        p.setPen(QPen(QColor(255, 64, 64), 1, Qt::DashLine));
        p.drawLine(x, 0, x, height());
    }
}

} // namespace kestavo
