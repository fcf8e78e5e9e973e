// Places and sizes of the windows' controls, in layout units of 1/1440 inch (15 units to the
// pixel at 96 dots per inch), relative to their containers. Each window has an enumeration of
// its controls and a table with one row per control, in the enumeration's order: a control
// without its row does not compile.
#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <cstddef>
#include <utility>

namespace kestavo {

/// Layout units per pixel.
inline constexpr int kUnitsPerPixel = 15;

/// Where a control stands: the control it lies in (its container) and its rectangle there.
/// A window's first row is its inner area, which is its own container.
template <class Control> struct Place {
    Control control;
    Control container;
    int left, top, width, height;
};

template <class Control> constexpr std::size_t indexOf(Control c) {
    return static_cast<std::size_t>(c);
}

/// True when the table has a row for every control of its enumeration (which ends with
/// `Count`), in order, and every container comes before the controls it holds.
template <class Control, std::size_t N>
constexpr bool isCompleteLayout(const std::array<Place<Control>, N>& table) {
    if (N != indexOf(Control::Count))
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (indexOf(table[i].control) != i)
            return false;
        if (i > 0 && indexOf(table[i].container) >= i)
            return false;
    }
    return indexOf(table[0].container) == 0;
}

/// Layout units to pixels.
constexpr QRect toPixels(int left, int top, int width, int height) {
    return QRect(left / kUnitsPerPixel, top / kUnitsPerPixel, width / kUnitsPerPixel,
                 height / kUnitsPerPixel);
}

template <class Control> constexpr QRect pixelRect(const Place<Control>& p) {
    return toPixels(p.left, p.top, p.width, p.height);
}

// ---- The main window, Form1.

/// The main window's controls placed by the table. Form1 is the inner area below the menu
/// bar.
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
    Count
};

inline constexpr std::array<Place<Ctl>, indexOf(Ctl::Count)> kFormLayout{{
    {Ctl::Form1, Ctl::Form1, 0, 0, 10575, 10560},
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
static_assert(isCompleteLayout(kFormLayout));

constexpr const Place<Ctl>& placeOf(Ctl c) {
    return kFormLayout[indexOf(c)];
}

/// One control of a channel row: left, width and height; the top is 360 + 240 * row.
struct RowPlace {
    int left, width, height;
};
inline constexpr RowPlace kOptionPlace{120, 1815, 255};
inline constexpr RowPlace kValuePlace{2040, 615, 285};
inline constexpr RowPlace kUnitPlace{2760, 375, 255};
inline constexpr int kFirstRowTop = 360;
inline constexpr int kRowPitch = 240;

/// The pixel rectangle of a channel row's control, k rows from the top of its frame.
constexpr QRect rowPlace(const RowPlace& p, int k) {
    return toPixels(p.left, kFirstRowTop + kRowPitch * k, p.width, p.height);
}

// ---- The About dialog, Info.

/// The About dialog's controls. Info is the dialog's inner area.
enum class InfoCtl {
    Info,
    Label1,
    Label3,
    Label8,
    Frame1,
    Label2,
    Label6,
    Label4,
    Label7,
    Label5,
    Image1,
    Count
};

inline constexpr std::array<Place<InfoCtl>, indexOf(InfoCtl::Count)> kInfoLayout{{
    {InfoCtl::Info, InfoCtl::Info, 0, 0, 7545, 4080},
    {InfoCtl::Label1, InfoCtl::Info, 120, 240, 3495, 735},
    {InfoCtl::Label3, InfoCtl::Info, 120, 1200, 3255, 255},
    {InfoCtl::Label8, InfoCtl::Info, 120, 1440, 735, 255},
    {InfoCtl::Frame1, InfoCtl::Info, 120, 1800, 3135, 615},
    {InfoCtl::Label2, InfoCtl::Frame1, 120, 240, 2895, 255},
    {InfoCtl::Label6, InfoCtl::Info, 120, 2640, 855, 255},
    {InfoCtl::Label4, InfoCtl::Info, 1080, 2640, 1815, 255},
    {InfoCtl::Label7, InfoCtl::Info, 120, 3000, 615, 255},
    {InfoCtl::Label5, InfoCtl::Info, 1080, 3000, 1815, 255},
    {InfoCtl::Image1, InfoCtl::Info, 3720, 240, 3750, 3750},
}};
static_assert(isCompleteLayout(kInfoLayout));

constexpr const Place<InfoCtl>& placeOf(InfoCtl c) {
    return kInfoLayout[indexOf(c)];
}

/// Creates a window's controls at their places, each in the container its row names. The
/// window itself stands for the inner area; a container is created before what it holds.
template <class Control> class ControlPlacer {
public:
    explicit ControlPlacer(QWidget* inner) { widgets_[0] = inner; }

    /// A new W, made with `args` and its container as the last argument, at its place.
    template <class W, class... Args> W* place(Control c, Args&&... args) {
        const Place<Control>& p = placeOf(c);
        QWidget* container = widgets_[indexOf(p.container)];
        if (!container)
            qFatal("layout: control %d placed before its container", static_cast<int>(c));
        auto* w = new W(std::forward<Args>(args)..., container);
        w->setGeometry(pixelRect(p));
        widgets_[indexOf(c)] = w;
        return w;
    }

private:
    std::array<QWidget*, indexOf(Control::Count)> widgets_{};
};

} // namespace kestavo
