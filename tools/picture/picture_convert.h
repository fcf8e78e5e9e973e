// nconvert's work: a picture file converted to a PNG beside it, cropped, its colours reduced
// and one of them made transparent, as the screenshot export asks; and nconvert's command
// line read into what it asks.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestavo::picture {

/// What a conversion is asked to do.
struct ConvertRequest {
    std::optional<QRgb> transparent; ///< the colour made transparent
    int colors = 0;                  ///< at most this many colours; 0: keep every colour
    bool quiet = false;              ///< say nothing, not even why it failed
    std::optional<QRect> crop;       ///< the part of the picture kept
    bool deleteSource = false;       ///< delete the source once the PNG is written
    QString source;
};

/// Reads nconvert's arguments (without the program's name) into `request`: -out png,
/// -transpcolor R G B, -colors N, -quiet, -crop X Y W H, -D and one source file. The message
/// saying what is wrong with them, or empty; `request` holds what was read before it.
QString readArguments(const QStringList& args, ConvertRequest& request);

/// The PNG written for `source`: beside it, under its name with the extension png.
QString pngPathOf(const QString& source);

/// Converts `request.source` as asked into pngPathOf() of it, written whole or not at all, and
/// deletes the source when asked (not when the PNG replaced it). The message saying why it
/// failed, or empty; the source is kept on any failure.
QString convertToPng(const ConvertRequest& request);

} // namespace kestavo::picture
