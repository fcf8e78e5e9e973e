// A group frame: a caption along the top and an etched line around its controls. Its inside
// is left to the window's background, so the frame shows exactly the window's face colour.
#pragma once

#include <QColor>
#include <QGroupBox>

namespace kestavo {

class GroupFrame : public QGroupBox {
public:
    explicit GroupFrame(QWidget* parent = nullptr) : QGroupBox(parent) {}
    GroupFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

    /// Draws the caption in this colour rather than the frame's text colour, which its
    /// controls inherit.
    void setCaptionColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor captionColor_;
};

} // namespace kestavo
