#include "panel/channel_selection.h"

#include "panel/chart_control.h"
#include "panel/table/channel_table.h"
#include "panel/widget_look.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace kestavo {

namespace {

// Clears one option button; an exclusive group on its own refuses to clear its checked
// button.
void clearOption(PanelControls& c, int i) {
    QRadioButton* b = c.Option1[i];
    if (!b || !b->isChecked())
        return;
    QButtonGroup* group = b->group();
    const bool exclusive = group && group->exclusive();
    if (exclusive)
        group->setExclusive(false);
    b->setChecked(false);
    if (exclusive)
        group->setExclusive(true);
}

} // namespace

void selectChannel(PanelControls& c, const TelemetryStore& store, std::int16_t n) {
    if (n < 0 || n >= kChannelCount)
        return;
    for (int i = 0; i < kChannelCount; ++i)
        if (i != n)
            setColor(c.Text1[i], QPalette::Base, kPlainColor);
    setColor(c.Text1[n], QPalette::Base, kHighlightColor);
    for (int i = 0; i < kChannelCount; ++i)
        if (i != n)
            clearOption(c, i);
    plotChannel(c, store, n);
}

void plotChannel(PanelControls& c, const TelemetryStore& store, std::int16_t n) {
    const auto group = groupOf(n);
    if (!group || !c.Option1[n] || !c.Label2[n] || !c.Frame1 || !c.MSChart1)
        return;
    c.Frame1->setTitle(chartTitle(c.Option1[n]->text(), c.Label2[n]->text()));

    const FrameStore& fs = store.storeOf(*group);
    const std::int64_t counter = fs.frameCount();
    if (counter > 32767)
        return; // the chart's row count is a 16-bit number

    ChartControl& chart = *c.MSChart1;
    ChartControl::Batch batch(chart); // draws once, at the end, whatever is reached
    if (!chart.setRowCount(static_cast<int>(counter)))
        return;
    const int rows = chart.rowCount();
    for (int r = 1; r <= rows; ++r) {
        if (!chart.setRow(r) || !chart.setColumn(1))
            return;
        const auto value = fs.valueAt(r, n);
        if (!value)
            return;
        chart.setData(*value);
        chart.setRowLabel(QString::number(r));
    }
}

} // namespace kestavo
