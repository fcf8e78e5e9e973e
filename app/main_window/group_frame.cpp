#include "app/main_window/group_frame.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

namespace kestavo {

namespace {

// Room between the caption (or the top, without one) and the frame's line.
constexpr int kCaptionGap = 4;

} // namespace

void GroupFrame::setCaptionColor(const QColor& color) {
    captionColor_ = color;
    update();
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QPainter painter(this);
    // The line runs below the caption, as the usual style places it. The style itself would
    // also fill the inside with a shade of its own.
    int top = kCaptionGap;
    if (!title().isEmpty())
        top += qMax(fontMetrics().height(),
                    style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this));
    qDrawShadeRect(&painter, rect().adjusted(0, top, 0, 0), palette(), true, 1, 0);

    option.subControls = QStyle::SC_GroupBoxLabel;
    if (captionColor_.isValid())
        option.palette.setColor(QPalette::WindowText, captionColor_);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
}

} // namespace kestavo
