// The telemetry history window's widgets: the controls, the latest frames, the channel
// list and the chart, and what each control does.
#include "app/history/history_window.h"

#include "app/history/history_chart.h"
#include "panel/table/channel_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestavo {

using archive::FrameKind;

namespace {

// The y range spin boxes' limits: beyond any channel's value.
constexpr double kYSpinLimit = 1e9;

} // namespace

// Builds the window in three steps: the row of controls, the tree, list and chart in splitters,
// and then the connections to the window's methods. The signals are connected only after the
// widgets are filled, because adding entries to the range box already changes its index and would
// start a read before the chart exists. Choosing the first channel comes after the connections on
// purpose, so that its handler fills in the y controls. The order of rows in the box, the tree and
// the list is relied on by the methods that look items up by number.
void HistoryWindow::buildWidgets() {
    auto* top = new QVBoxLayout(this);

    auto* controls = new QHBoxLayout;
    rangeBox_ = new QComboBox(this);
    rangeBox_->setObjectName(QStringLiteral("rangeBox"));
    // The index is cast straight to HistoryRange, so the entries must keep that enum's order. The
    // first, chosen on filling, matches the range the window starts with.
    rangeBox_->addItems({QStringLiteral("Last pass"), QStringLiteral("24 hours"),
                         QStringLiteral("7 days"), QStringLiteral("Everything")});
    wholeRangeButton_ = new QPushButton(QStringLiteral("Whole range"), this);
    wholeRangeButton_->setObjectName(QStringLiteral("wholeRangeButton"));
    wholeRangeButton_->setToolTip(QStringLiteral("Undo the zoom and the drag"));
    yLabel_ = new QLabel(this);
    fixedYCheck_ = new QCheckBox(QStringLiteral("Fixed y range"), this);
    fixedYCheck_->setObjectName(QStringLiteral("fixedYCheck"));
    yLowSpin_ = new QDoubleSpinBox(this);
    yLowSpin_->setObjectName(QStringLiteral("yLowSpin"));
    yHighSpin_ = new QDoubleSpinBox(this);
    yHighSpin_->setObjectName(QStringLiteral("yHighSpin"));
    for (QDoubleSpinBox* spin : {yLowSpin_, yHighSpin_}) {
        spin->setRange(-kYSpinLimit, kYSpinLimit);
        spin->setDecimals(2);
        // A typed number counts only once it is finished with Enter or by leaving the box.
        // Otherwise typing 150 would apply 1 and 15 on the way.
        spin->setKeyboardTracking(false);
    }
    exportButton_ = new QPushButton(QStringLiteral("Export CSV…"), this);
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setToolTip(QStringLiteral("Write the frames of the span shown to a CSV file"));
    limitsButton_ = new QPushButton(QStringLiteral("Reload limits"), this);
    limitsButton_->setObjectName(QStringLiteral("limitsButton"));
    limitsButton_->setToolTip(channelLimitsPath());
    controls->addWidget(new QLabel(QStringLiteral("Show:"), this));
    controls->addWidget(rangeBox_);
    controls->addWidget(wholeRangeButton_);
    controls->addSpacing(12);
    controls->addWidget(yLabel_);
    controls->addWidget(fixedYCheck_);
    controls->addWidget(yLowSpin_);
    controls->addWidget(new QLabel(QStringLiteral("to"), this));
    controls->addWidget(yHighSpin_);
    controls->addStretch();
    controls->addWidget(limitsButton_);
    controls->addWidget(exportButton_);
    top->addLayout(controls);

    auto* split = new QSplitter(Qt::Vertical, this);
    latestTree_ = new QTreeWidget(split);
    latestTree_->setObjectName(QStringLiteral("latestTree"));
    latestTree_->setHeaderLabels({QStringLiteral("Latest frame / channel"), QStringLiteral("Value"),
                                  QStringLiteral("Unit"), QStringLiteral("UTC time"),
                                  QStringLiteral("Age"), QStringLiteral("Heard by")});
    // One row per kind in number order, which kindItem() and showAges() count on.
    for (int k = 1; k <= archive::kFrameKindCount; ++k) {
        const auto kind = static_cast<FrameKind>(k);
        auto* item =
            new QTreeWidgetItem(latestTree_, {QString::fromLatin1(archive::kindTag(kind))});
        if (kind == FrameKind::AS1)
            continue;
        const ChannelGroup group = archive::groupOfKind(static_cast<FrameKind>(k));
        // Added in channel order, because showLatest() finds a channel's row by its distance from
        // the group's first. The value column stays empty until then.
        for (int c = firstChannel(group); c <= lastChannel(group); ++c) {
            const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(c)];
            new QTreeWidgetItem(
                item, {QStringLiteral("%1 %2").arg(c).arg(QString::fromLatin1(info.caption)),
                       QString(), QString::fromLatin1(info.unit)});
        }
    }
    // Affects only items that already exist, so it follows the loop.
    latestTree_->expandAll();
    latestTree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* lower = new QSplitter(Qt::Horizontal, split);
    channelList_ = new QListWidget(lower);
    channelList_->setObjectName(QStringLiteral("channelList"));
    // Row and channel number must stay the same: setChannelPlotted() fetches an item by its row.
    // Sorting the list would tick the wrong channel.
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(c)];
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 %2 · %3")
                .arg(QString::fromLatin1(groupTag(info.group)))
                .arg(c)
                .arg(chartTitle(QString::fromLatin1(info.caption), QString::fromLatin1(info.unit))),
            channelList_);
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a tick box only once it has a check state, so this is needed although
        // nothing is ticked.
        item->setCheckState(Qt::Unchecked);
    }
    chart_ = new HistoryChart(lower);
    chart_->setObjectName(QStringLiteral("historyChart"));
    chart_->setMinimumSize(480, 280);
    // The chart takes the extra width, and the lower half the extra height.
    lower->setStretchFactor(1, 1);
    split->setStretchFactor(1, 1);
    top->addWidget(split, 1);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setWordWrap(true);
    top->addWidget(statusLabel_);

    ageTimer_ = new QTimer(this);
    ageTimer_->start(kAgeUpdateMs);

    // Only the ages are renewed here; new frames are read by refresh().
    connect(ageTimer_, &QTimer::timeout, this, [this] { showAges(); });
    connect(rangeBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setRange(static_cast<HistoryRange>(index)); });
    // Needs no read, since the chart holds the points of the whole range even while it shows a
    // part.
    connect(wholeRangeButton_, &QPushButton::clicked, this, [this] {
        operatorView_ = false;
        fitView();
    });
    // The signal comes for any change to an item, not only its tick. A channel already in the
    // wanted state is not read again.
    connect(channelList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        setChannelPlotted(channelOfItem(item), item->checkState() == Qt::Checked);
    });
    connect(channelList_, &QListWidget::currentItemChanged, this, [this] { showYControls(); });
    connect(fixedYCheck_, &QCheckBox::toggled, this, [this] { applyYControls(); });
    for (QDoubleSpinBox* spin : {yLowSpin_, yHighSpin_})
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] {
            // Without a fixed range the numbers only show the automatic one and must not be
            // applied.
            if (fixedYCheck_->isChecked())
                applyYControls();
        });
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportWithDialog(); });
    connect(limitsButton_, &QPushButton::clicked, this, [this] { reloadLimits(); });
    // From then on fitView() leaves the view alone, until the Whole range button or a new range
    // clears the flag.
    chart_->setOnOperatorView([this] { operatorView_ = true; });
    // Makes a channel current from the start, so the y controls have one to act on.
    channelList_->setCurrentRow(0);
    resize(1000, 760);
}

} // namespace kestavo
