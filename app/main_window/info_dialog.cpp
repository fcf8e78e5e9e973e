/*
 * Builds the About window in one constructor. A single placer creates the controls, each from its
 * InfoCtl entry, and the window's own size comes from placeOf in the same way. A file-local helper
 * gives the text labels their common look, and the constructor then changes what differs. The
 * version text comes from a free function, so other code can get the same line without opening the
 * window.
 */
#include "app/main_window/info_dialog.h"

#include "app/emblem/app_icon.h"
#include "app/main_window/form_layout.h"
#include "app/main_window/group_frame.h"
#include "panel/widget_look.h"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

namespace kestavo {

namespace {

// A label of the dialog at its place: its text broken at blanks to fit its box, in the
// dialog's text style unless given one of its own, and deaf to clicks.
QLabel* label(ControlPlacer<InfoCtl>& placer, InfoCtl c, const QString& text,
              const QFont& font = sansFont(8.25), const QColor& color = Qt::black) {
    auto* l = placer.place<QLabel>(c, text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setFont(font);
    setColor(l, QPalette::WindowText, color);
    return l;
}

} // namespace

QString versionLine() {
    // KESTAVO_VERSION must expand to a plain string literal, since QStringLiteral takes nothing
    // else. The date is fixed text and does not follow the build.
    return QStringLiteral("Version ") + QStringLiteral(KESTAVO_VERSION) + QStringLiteral("    (") +
           QStringLiteral("11 March 2014") + QStringLiteral(")");
}

Info::Info() : QWidget(nullptr, Qt::Window) {
    // Closing the window deletes it, so it has to be created with new, and a plain pointer kept to
    // it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    setFont(sansFont(8.25));
    setPalette(lightPalette(Qt::white));
    setAutoFillBackground(true);
    resize(pixelRect(placeOf(InfoCtl::Info)).size());
    ControlPlacer<InfoCtl> placer(this);

    const QColor darkGreen(0, 64, 0);
    const QColor blue(0, 0, 255);
    Label1 = label(placer, InfoCtl::Label1, QStringLiteral("MIRELL-1 KESTAVO CW Telemetry Decoder"),
                   sansFont(13.5, true), darkGreen);
    Label3 = label(placer, InfoCtl::Label3, QStringLiteral("Written by the kestavo_cw authors"));
    Label8 = label(placer, InfoCtl::Label8, QStringLiteral("QZ9QZ"), sansFont(8.25, true));

    Frame1 = placer.place<GroupFrame>(InfoCtl::Frame1);
    Label2 = label(placer, InfoCtl::Label2, QString());
    // Replaces the left alignment that label() set, so the version line is centred.
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Label6 = label(placer, InfoCtl::Label6, QStringLiteral("Homepage:"));
    Label4 = label(placer, InfoCtl::Label4, QStringLiteral("kestavo.example.org"),
                   sansFont(8.25, false, true), blue);
    Label7 = label(placer, InfoCtl::Label7, QStringLiteral("e-mail:"));
    Label5 = label(placer, InfoCtl::Label5, QStringLiteral("qz9qz@example.org"),
                   sansFont(8.25, false, true), blue);

    Image1 = placer.place<QLabel>(InfoCtl::Image1);
    Image1->setPixmap(QPixmap::fromImage(drawEmblem(250)));

    // The load step.
    Label2->setText(versionLine());
}

} // namespace kestavo
