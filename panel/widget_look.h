// Fonts and colours of the program's widgets: stand-in faces for the fonts the layout was
// drawn with, and fixed colours that read the same whatever the desktop's palette.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace kestavo {

/// The window's face colour (the button face of the desktop the layout was drawn for); the
/// screenshot's converter makes exactly this colour transparent.
inline const QColor kFaceColor(240, 240, 240);
/// Grey of the frame captions and the status line.
inline const QColor kCaptionGrey(128, 128, 128);

/// The proportional face, with the metrics of the layout's sans-serif font.
QFont sansFont(double points, bool bold = false, bool underline = false);
/// The narrow cut of the same family, for texts too wide for their box in the regular one.
QFont narrowFont(double points);
/// The fixed-pitch face.
QFont monoFont(double points);

/// Sets one colour role of a widget's palette in every colour group; a widget that already
/// has that colour is left alone.
void setColor(QWidget* w, QPalette::ColorRole role, const QColor& color);

/// A light palette on the given background: black text on white boxes and on `window`,
/// buttons in the face colour. Set on a window, it keeps the desktop's palette (a dark theme,
/// say) from putting light text on the window's light surfaces.
QPalette lightPalette(const QColor& window);

} // namespace kestavo
