// A channel's value box: a read-only one-line box that shows its whole text. A text too wide
// for the box in the regular face is drawn in the narrow face, condensed and, if need be,
// smaller, never cut off or elided.
#pragma once

#include <QLineEdit>

namespace kestavo {

class ValueBox : public QLineEdit {
public:
    /// Size of the box's regular face, in points.
    static constexpr double kPoints = 8.25;

    explicit ValueBox(QWidget* parent = nullptr);

    /// Width in pixels that a text may take and still be shown whole.
    int textRoom() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();
};

} // namespace kestavo
