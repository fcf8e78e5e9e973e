#include "panel/widget_look.h"

#include <QWidget>

namespace kestavo {

namespace {

// A font of its own in every respect: a widget given it inherits nothing (bold, say) from
// the font of its container.
QFont face(const QString& family, QFont::StyleHint hint, double points, bool bold = false,
           bool underline = false) {
    QFont f(family);
    f.setStyleHint(hint);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    f.setResolveMask(QFont::AllPropertiesResolved);
    return f;
}

} // namespace

QFont sansFont(double points, bool bold, bool underline) {
    return face(QStringLiteral("Liberation Sans"), QFont::SansSerif, points, bold, underline);
}

QFont narrowFont(double points) {
    return face(QStringLiteral("Liberation Sans Narrow"), QFont::SansSerif, points);
}

QFont monoFont(double points) {
    return face(QStringLiteral("Liberation Mono"), QFont::TypeWriter, points);
}

void setColor(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    if (!w || w->palette().color(role) == color)
        return;
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
}

QPalette lightPalette(const QColor& window) {
    // Shades for frames and bevels come from the face colour, text colours are fixed.
    QPalette p(kFaceColor);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, kFaceColor);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::PlaceholderText, kCaptionGrey);
    p.setColor(QPalette::Highlight, QColor(0, 120, 215));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0, 0, 255));
    p.setColor(QPalette::LinkVisited, QColor(128, 0, 128));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // Disabled text is grey on the light surfaces, as on a light desktop.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return p;
}

} // namespace kestavo
