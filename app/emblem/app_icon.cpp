#include "app/emblem/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kestavo {

QImage drawEmblem(int size) {
    QImage image(size, size, QImage::Format_RGB888);
    image.fill(QColor(16, 40, 72));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);

    // Stars.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 200));
    for (const QPointF& s : {QPointF(12, 14), QPointF(84, 10), QPointF(70, 30), QPointF(20, 40),
                             QPointF(90, 52), QPointF(8, 60)})
        p.drawEllipse(s, 1.2, 1.2);

    // Solar panels and body.
    p.setBrush(QColor(40, 90, 170));
    p.setPen(QPen(QColor(200, 210, 230), 1));
    p.drawRect(QRectF(14, 30, 24, 14));
    p.drawRect(QRectF(62, 30, 24, 14));
    p.setBrush(QColor(210, 170, 60));
    p.drawRect(QRectF(40, 26, 20, 22));
    p.setPen(QPen(QColor(200, 210, 230), 2));
    p.drawLine(QPointF(50, 26), QPointF(50, 14));
    p.drawEllipse(QPointF(50, 12), 2.5, 2.5);

    // Morse: dash dot dash dot (C) and dash dash dot dash (Q).
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 120, 40));
    double x = 9;
    for (char c : std::string_view("-.-. --.-")) {
        if (c == ' ') {
            x += 6;
        } else if (c == '.') {
            p.drawEllipse(QPointF(x + 2, 74), 2.5, 2.5);
            x += 7;
        } else {
            p.drawRoundedRect(QRectF(x, 71.5, 8, 5), 2, 2);
            x += 11;
        }
    }
    p.setPen(QColor(230, 230, 230));
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 82, 100, 16), Qt::AlignCenter, QStringLiteral("CW"));
    return image;
}

} // namespace kestavo
