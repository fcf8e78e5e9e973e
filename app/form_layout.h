// Places and sizes of the main window's controls, in layout units of 1/1440 inch
// (15 units to the pixel at 96 dots per inch), relative to their container.
#pragma once

#include <QRect>
#include <array>

namespace kestavo {

/// Layout units per pixel.
inline constexpr int kUnitsPerPixel = 15;

/// The window's inner area below the menu bar, in layout units.
inline constexpr int kInnerWidth = 10575;
inline constexpr int kInnerHeight = 10560;

/// The controls placed by the table, and the containers they sit in.
enum class Ctl {
    Form1,
    Text8,
    Frame6,
    Text2,
    Frame2,
    Frame4,
    Frame3,
    Frame5,
    Frame1,
    MSChart1,
    Command1,
    Text7,
    Picture2,
    Label2_10,
    Label2_100,
};

struct Place {
    Ctl control;
    Ctl container;
    int left, top, width, height;
};

inline constexpr std::array<Place, 14> kPlaces{{
    {Ctl::Text8, Ctl::Form1, 120, 0, 10335, 1335},
    {Ctl::Frame6, Ctl::Form1, 120, 1440, 3375, 2055},
    {Ctl::Text2, Ctl::Frame6, 120, 360, 3135, 1575},
    {Ctl::Frame2, Ctl::Form1, 3600, 1440, 3375, 2055},
    {Ctl::Frame4, Ctl::Form1, 7080, 1440, 3375, 4215},
    {Ctl::Frame3, Ctl::Form1, 120, 3600, 3375, 2055},
    {Ctl::Frame5, Ctl::Form1, 3600, 3600, 3375, 2055},
    {Ctl::Frame1, Ctl::Form1, 120, 5760, 10335, 4335},
    {Ctl::MSChart1, Ctl::Frame1, 120, 240, 10095, 3975},
    {Ctl::Command1, Ctl::Form1, 120, 10200, 495, 255},
    {Ctl::Text7, Ctl::Form1, 720, 10200, 6495, 255},
    {Ctl::Picture2, Ctl::Form1, 12000, 360, 855, 495},
    // Two unit labels stand apart from the rows, out of sight in Frame2.
    {Ctl::Label2_10, Ctl::Frame2, 6000, 1320, 375, 255},
    {Ctl::Label2_100, Ctl::Frame2, 8760, 720, 375, 255},
}};

/// One control of a channel row: left, width and height; the top is 360 + 240 * row.
struct RowPlace {
    int left, width, height;
};
inline constexpr RowPlace kOptionPlace{120, 1815, 255};
inline constexpr RowPlace kValuePlace{2040, 615, 285};
inline constexpr RowPlace kUnitPlace{2760, 375, 255};
inline constexpr int kFirstRowTop = 360;
inline constexpr int kRowPitch = 240;

/// Layout units to pixels.
constexpr QRect toPixels(int left, int top, int width, int height) {
    return QRect(left / kUnitsPerPixel, top / kUnitsPerPixel, width / kUnitsPerPixel,
                 height / kUnitsPerPixel);
}

/// The pixel rectangle of a control in the table.
constexpr QRect placeOf(Ctl c) {
    for (const Place& p : kPlaces)
        if (p.control == c)
            return toPixels(p.left, p.top, p.width, p.height);
    return {};
}

/// The pixel rectangle of a channel row's control, k rows from the top of its frame.
constexpr QRect rowPlace(const RowPlace& p, int k) {
    return toPixels(p.left, kFirstRowTop + kRowPitch * k, p.width, p.height);
}

} // namespace kestavo
