/*
 * Builds a window from widgets placed by hand: positions are given in layout units and turned into
 * pixels by toPixels, with no layout manager to move them later. The constructor does all the work
 * through the helpers for fonts, labels and colours, and fills Label2 last from versionLine. The
 * window deletes itself when closed, so it must be created with new, and pointers to it must not
 * be used after that.
 */
#include "app/info_dialog.h"

#include "app/app_icon.h"
#include "app/form_layout.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

namespace kestavo {

namespace {

// The style hint guides the choice of a substitute when the named family is not installed.
QFont infoFont(double points, bool bold = false, bool underline = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

// Gives the common look; font, alignment and colour set by the caller replace it, so those calls
// must come after this one.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(toPixels(left, top, width, height));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setFont(infoFont(8.25));
    return l;
}

void setTextColor(QWidget* w, const QColor& c) {
    // Changing a copy of the current palette leaves the other colour roles as they were.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

} // namespace

QString versionLine() {
    return QStringLiteral("Version ") + QStringLiteral("0.1") + QStringLiteral("    (") +
           QStringLiteral("11 March 2014") + QStringLiteral(")");
}

Info::Info() : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    setFont(infoFont(8.25));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    resize(7545 / kUnitsPerPixel, 4080 / kUnitsPerPixel);

    Label1 =
        label(this, QStringLiteral("MIRELL-1 KESTAVO CW Telemetry Decoder"), 120, 240, 3495, 735);
    Label1->setFont(infoFont(13.5, true));
    setTextColor(Label1, QColor(0, 64, 0));
    Label3 = label(this, QStringLiteral("Written by the kestavo_cw authors"), 120, 1200, 3255, 255);
    Label8 = label(this, QStringLiteral("QZ9QZ"), 120, 1440, 735, 255);
    Label8->setFont(infoFont(8.25, true));
    setTextColor(Label8, Qt::black);

    Frame1 = new QGroupBox(this);
    Frame1->setGeometry(toPixels(120, 1800, 3135, 615));
    // These coordinates count from the corner of Frame1, its parent, not from the window's.
    Label2 = label(Frame1, QString(), 120, 240, 2895, 255);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Label6 = label(this, QStringLiteral("Homepage:"), 120, 2640, 855, 255);
    Label4 = label(this, QStringLiteral("kestavo.example.org"), 1080, 2640, 1815, 255);
    Label4->setFont(infoFont(8.25, false, true));
    setTextColor(Label4, QColor(0, 0, 255));
    Label7 = label(this, QStringLiteral("e-mail:"), 120, 3000, 615, 255);
    Label5 = label(this, QStringLiteral("qz9qz@example.org"), 1080, 3000, 1815, 255);
    Label5->setFont(infoFont(8.25, false, true));
    setTextColor(Label5, QColor(0, 0, 255));

    Image1 = new QLabel(this);
    Image1->setGeometry(toPixels(3720, 240, 3750, 3750));
    // QLabel does not scale its pixmap by default, so the emblem's size and the label's 3750 units
    // have to be changed together.
    Image1->setPixmap(QPixmap::fromImage(drawEmblem(250)));

    // The load step.
    Label2->setText(versionLine());
}

} // namespace kestavo
