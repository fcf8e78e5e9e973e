#include "panel/channel_panel.h"

#include "panel/table/channel_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace kestavo {

void writeChannelLabels(PanelControls& c) {
    for (int n = 0; n < kChannelCount; ++n) {
        const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(n)];
        if (c.Option1[n])
            c.Option1[n]->setText(QString::fromLatin1(info.caption));
        if (c.Label2[n])
            c.Label2[n]->setText(QString::fromLatin1(info.unit));
    }
}

void showRecord(PanelControls& c, const TelemetryStore& store, std::int16_t slot,
                QStringView decimalSeparator) {
    for (int n = 0; n < kChannelCount; ++n) {
        const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(n)];
        const auto value = store.storeOf(info.group).valueAt(slot, n);
        if (!value || !c.Text1[n])
            continue;
        const auto text = formatChannelValue(info.display, *value, decimalSeparator);
        if (text && c.Text1[n]->text() != *text) {
            c.Text1[n]->setText(*text);
            c.Text1[n]->setCursorPosition(0); // show the start of a text wider than the box
        }
    }
}

} // namespace kestavo
