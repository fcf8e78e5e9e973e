#include "app/main_window/screenshot_export.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QSaveFile>

namespace kestavo {

QString bmpPathFor(const QString& imagePath, QDate date) {
    return imagePath + QStringLiteral("kestavo_") + date.toString(QStringLiteral("ddMMyyyy")) +
           QStringLiteral(".bmp");
}

QString pngPathFor(const QString& bmpPath) {
    if (bmpPath.endsWith(QStringLiteral(".bmp")))
        return bmpPath.first(bmpPath.size() - 4) + QStringLiteral(".png");
    return bmpPath + QStringLiteral(".png");
}

QStringList converterArguments(const QString& bmpPath) {
    // A path that begins with "-" would read as an option: name the same file as "./-...".
    const QString source = bmpPath.startsWith(u'-') ? QStringLiteral("./") + bmpPath : bmpPath;
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-crop"),
            QStringLiteral("1"),
            QStringLiteral("92"),
            QStringLiteral("700"),
            QStringLiteral("584"),
            QStringLiteral("-D"),
            source};
}

void Canvas::prepare() {
    hide();
}

void Canvas::fit() {
    if (parentWidget())
        setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
}

void Canvas::capture() {
    QWidget* source = parentWidget();
    if (!source)
        return;
    // One picture pixel to one pixel of the layout, whatever the display's scale: on a
    // scaled display the window's own pixels would make the picture larger, and the
    // converter's fixed crop would miss what it is meant to keep.
    QImage image(size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    image.fill(source->palette().color(source->backgroundRole()));
    source->render(&image, QPoint(), QRegion(rect()));
    image_ = image;
}

namespace {

// Marks the converter processes among the owner's children.
const QString kConverterName = QStringLiteral("screenshot converter");

// Every export writes the same file name on one day, and a converter deletes the file it
// converted: a conversion still under way is let finish (and report) before the next
// picture is written, so that it cannot delete that picture. One that hangs is stopped.
void finishConversions(QObject* owner) {
    if (!owner)
        return;
    const auto children =
        owner->findChildren<QProcess*>(kConverterName, Qt::FindDirectChildrenOnly);
    for (QProcess* p : children) {
        if (p->state() == QProcess::NotRunning || p->waitForFinished(30000))
            continue;
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
}

// Writes the image as a 24-bit BMP; on failure returns the reason.
QString saveBmp(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        file.cancelWriting();
        return writer.errorString();
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace

void exportScreenshot(Canvas& canvas, const QString& imagePath, const ExportHooks& hooks) {
    canvas.capture();
    finishConversions(hooks.owner);
    const QString bmp = bmpPathFor(imagePath, QDate::currentDate());
    const QString error = saveBmp(canvas.image(), bmp);
    if (!error.isEmpty()) {
        hooks.message(QStringLiteral("Error"),
                      QStringLiteral("The screenshot could not be saved as %1: %2").arg(bmp, error),
                      false);
        return;
    }
    hooks.setStatus(bmp + QStringLiteral(" saved"));

    const QString converter = hooks.locateConverter ? hooks.locateConverter() : QString();
    if (converter.isEmpty()) {
        hooks.message(QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"), true);
        return;
    }
    auto* process = new QProcess(hooks.owner);
    process->setObjectName(kConverterName);
    const QString png = pngPathFor(bmp);
    const auto setStatus = hooks.setStatus;
    const auto message = hooks.message;
    QObject::connect(process, &QProcess::finished, process,
                     [process, png, bmp, setStatus](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code == 0 && QFileInfo::exists(png))
                             setStatus(png + QStringLiteral(" converted and saved"));
                         else
                             setStatus(bmp + QStringLiteral(" saved; the PNG conversion failed"));
                     });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, message](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            process->deleteLater();
            message(QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"), true);
        });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(converter, converterArguments(bmp));
}

} // namespace kestavo
