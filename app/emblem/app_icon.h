// The program's own pictures, drawn in code: the window icon and the About picture.
#pragma once

#include <QImage>

namespace kestavo {

/// A small satellite over a line of Morse dots and dashes, in a square of `size` pixels.
QImage drawEmblem(int size);

} // namespace kestavo
