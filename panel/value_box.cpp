#include "panel/value_box.h"

#include "panel/widget_look.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kestavo {

namespace {

// The line edit keeps this many pixels between its contents rectangle and the text on
// either side, and one more for the cursor at the end of the text.
constexpr int kLineEditMargin = 2;
constexpr int kCursorWidth = 1;

// Narrowest condensing of the narrow face, in per cent of its own width, before the size
// goes down instead; and the smallest size.
constexpr int kNarrowStretch = 75;
constexpr int kLeastStretch = 55;
constexpr double kLeastPoints = 5.0;

bool fits(const QFont& font, const QString& text, int room) {
    return QFontMetrics(font).horizontalAdvance(text) <= room;
}

} // namespace

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFont(sansFont(kPoints));
    // The box is narrow: the text may use the line edit's own inner margins but one pixel.
    setTextMargins(1 - kLineEditMargin, 0, 1 - kLineEditMargin, 0);
    connect(this, &QLineEdit::textChanged, this, &ValueBox::fitText);
}

int ValueBox::textRoom() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins());
    return contents.width() - 2 * kLineEditMargin - kCursorWidth;
}

void ValueBox::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    fitText();
}

void ValueBox::fitText() {
    const QString shown = text();
    const int room = textRoom();
    QFont f = sansFont(kPoints);
    if (!fits(f, shown, room)) {
        f = narrowFont(kPoints);
        for (int stretch = kNarrowStretch; !fits(f, shown, room) && stretch > kLeastStretch;)
            f.setStretch(stretch -= 5);
        while (!fits(f, shown, room) && f.pointSizeF() > kLeastPoints)
            f.setPointSizeF(f.pointSizeF() - 0.25);
    }
    if (font() != f)
        setFont(f);
    setCursorPosition(0);
}

} // namespace kestavo
