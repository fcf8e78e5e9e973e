// The telemetry history chart with a million points of one channel (ten years of the
// beacon): the time to decimate them to the pixel columns and draw the chart, whole and
// zoomed, printed in milliseconds (median of several runs).
#include "app/history/history_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPoints = 1'000'000;
constexpr std::int64_t kStepMs = 20'000; // the beacon's line spacing
constexpr std::int64_t kStartMs = 1'714'564'800'000;
constexpr int kRuns = 9;
constexpr int kWidth = 1200;
constexpr int kHeight = 500;

// Milliseconds that `f` takes, the median of kRuns runs.
template <typename F> double medianMs(F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        f(i);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(ms.begin(), ms.begin() + kRuns / 2, ms.end());
    return ms[kRuns / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<kestavo::archive::ChannelPoint> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[static_cast<std::size_t>(i)] = {kStartMs + i * kStepMs,
                                               3.9 + 0.2 * std::sin(i * 0.001) + 0.01 * (i % 7)};
    const std::int64_t endMs = points.back().timeMs;

    kestavo::HistoryChart chart;
    chart.resize(kWidth, kHeight);
    chart.setView(kStartMs, endMs);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] {
        QPainter painter(&image);
        chart.render(&painter);
    };

    const double set = medianMs([&](int) {
        chart.setPoints(3, points); // copies, decimates and draws the series
        draw();
    });
    const double whole = medianMs([&](int) {
        chart.setView(kStartMs, endMs);
        draw();
    });
    const double zoomed = medianMs([&](int i) {
        chart.zoom(i % 2 ? 2.0 : 0.5, kStartMs + (endMs - kStartMs) / 3);
        draw();
    });
    std::printf("history chart, %d points of one channel, %dx%d pixels (median of %d runs)\n",
                kPoints, kWidth, kHeight, kRuns);
    std::printf("  points set, decimated and drawn:   %7.1f ms\n", set);
    std::printf("  whole span decimated and drawn:    %7.1f ms\n", whole);
    std::printf("  zoomed by 2 and drawn:             %7.1f ms\n", zoomed);
    std::printf("  points drawn of the whole span:    %7lld\n",
                static_cast<long long>(chart.line(3) ? chart.line(3)->count() : 0));
    return 0;
}
