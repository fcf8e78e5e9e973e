// Saving a picture of the main window as a dated BMP, and handing it to the converter that
// makes a cropped PNG of it.
#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace kestavo {

/// The screenshot's BMP path: the image path unchanged, "kestavo_", the date as DDMMYYYY,
/// ".bmp".
QString bmpPathFor(const QString& imagePath, QDate date);

/// Where the converter writes the PNG: the BMP path with its final ".bmp" made ".png".
QString pngPathFor(const QString& bmpPath);

/// The converter's arguments for a BMP path, each one whole (no shell reads them).
QStringList converterArguments(const QString& bmpPath);

/// The hidden canvas a screenshot is drawn into before it is saved.
class Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent) : QWidget(parent) {}

    /// Hides the canvas; its image, in pixels, stays between captures.
    void prepare();
    /// Covers the whole of the parent's area.
    void fit();
    /// Copies what the parent shows now, from its top-left corner, at the canvas's size in
    /// layout pixels (whatever the display's scale).
    void capture();

    const QImage& image() const { return image_; }

private:
    QImage image_;
};

/// What an export needs from the window around it.
struct ExportHooks {
    std::function<void(const QString&)> setStatus;
    std::function<void(const QString& title, const QString& text, bool info)> message;
    std::function<QString()> locateConverter;
    QObject* owner = nullptr; // parent of the converter process
};

/// Captures the canvas's parent, saves it as a 24-bit BMP under the image path, reports it,
/// and starts the converter without waiting for it. The status line reports the PNG only
/// once the converter has ended well and the PNG exists. A conversion that an earlier export
/// started and that is still under way is let finish before the new picture is written.
void exportScreenshot(Canvas& canvas, const QString& imagePath, const ExportHooks& hooks);

} // namespace kestavo
