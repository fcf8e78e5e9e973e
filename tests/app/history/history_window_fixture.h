// A history window over an archive in a temporary folder, for the window's tests: frames
// added, the window opened at a clock of the test's choosing, its rows and plotted points.
#pragma once

#include "app/history/history_chart.h"
#include "app/history/history_window.h"
#include "tests/archive/archive_support.h"

#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kestavo;
using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace history_testing {

constexpr int kBatteryVolt = 3; // AS2's battery voltage
constexpr std::int64_t kMinute = 60'000;

// An AS2 frame with the given battery voltage, as an import gives it.
inline LineInput as2(std::int64_t timeMs, double volts) {
    LineInput l;
    l.timeMs = timeMs;
    l.source = SourceKind::Import;
    l.sourceName = "test.csv";
    l.kind = FrameKind::AS2;
    l.values = {298, 0, 291, volts, 0};
    return l;
}

class HistoryWindowTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8().constData(), 1);
        archive = openArchive();
        ASSERT_TRUE(archive);
    }

    void add(const LineInput& l) { ASSERT_FALSE(archive->add(l).failed()); }

    // A window whose clock stands at `now`.
    std::unique_ptr<HistoryWindow> open(std::int64_t now) {
        auto w = std::make_unique<HistoryWindow>(*archive);
        w->setClock([now] { return now; });
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    void writeLimits(const char* text) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/kestavo_cw")));
        QFile f(dir.filePath("config/kestavo_cw/channel_limits.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static QTreeWidgetItem* kindRow(HistoryWindow& w, FrameKind kind) {
        auto* tree = w.findChild<QTreeWidget*>("latestTree");
        return tree ? tree->topLevelItem(static_cast<int>(kind) - 1) : nullptr;
    }

    static QTreeWidgetItem* channelRow(HistoryWindow& w, int channel) {
        const ChannelGroup g = *groupOf(channel);
        return kindRow(w, kindOfGroup(g))->child(channel - firstChannel(g));
    }

    static std::vector<std::int64_t> plottedTimes(HistoryWindow& w, int channel) {
        std::vector<std::int64_t> out;
        for (QLineSeries* segment : w.chart()->lineSegments(channel))
            for (const QPointF& p : segment->points())
                out.push_back(static_cast<std::int64_t>(p.x()));
        return out;
    }

    std::unique_ptr<TelemetryArchive> archive;
};

} // namespace history_testing

using namespace history_testing;
