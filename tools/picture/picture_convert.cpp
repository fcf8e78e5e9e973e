// Converting a picture to a PNG as nconvert is asked to, and reading what it is asked.
#include "tools/picture/picture_convert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <vector>

namespace kestavo::picture {

namespace {

// An index past the end gives nothing, just as a word that is no number or one out of range does,
// so readArguments() can ask for i + 1 to i + 4 without checking the length first.
std::optional<int> number(const QStringList& args, int i, int lo, int hi) {
    if (i >= args.size())
        return std::nullopt;
    bool ok = false;
    const int v = args[i].toInt(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// At most `count` colours: the most frequent ones (the transparent colour among them when
// the picture has it), every other pixel drawn in its nearest one.
QImage reduceColors(const QImage& image, int count, std::optional<QRgb> keep) {
    // RGB32 makes each pixel one QRgb, so a scan line can be read as an array of them. Alpha is
    // lost here, so transparency has to be set after this step.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> frequency;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++frequency[line[x] | 0xFF000000u];
    }
    std::vector<std::pair<qint64, QRgb>> byCount;
    byCount.reserve(static_cast<std::size_t>(frequency.size()));
    for (auto it = frequency.cbegin(); it != frequency.cend(); ++it)
        byCount.emplace_back(it.value(), it.key());
    std::sort(byCount.begin(), byCount.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QRgb> table;
    // The transparent colour goes in first, however rare it is. Ranked by count alone it could
    // miss the table, and makeTransparent() would then find no entry to match.
    if (keep && frequency.contains(*keep | 0xFF000000u))
        table.append(*keep | 0xFF000000u);
    // With `count` 2, white on 50 pixels, black on 30 and red on 20, the table is white, black;
    // with red as `keep` it is red, white.
    for (const auto& [n, color] : byCount) {
        if (table.size() >= count)
            break;
        if (!table.contains(color))
            table.append(color);
    }
    return rgb.convertToFormat(QImage::Format_Indexed8, table,
                               Qt::ThresholdDither | Qt::AvoidDither);
}

// Alpha is ignored in the match, so a half transparent pixel of this colour becomes fully
// transparent too. In an indexed picture only the colour table changes: the pixels keep their
// indexes.
QImage makeTransparent(QImage image, QRgb color) {
    color |= 0xFF000000u;
    if (image.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = image.colorTable();
        for (QRgb& c : table)
            if ((c | 0xFF000000u) == color)
                c = qRgba(qRed(c), qGreen(c), qBlue(c), 0);
        image.setColorTable(table);
        return image;
    }
    // ARGB32 gives every pixel an alpha of its own and the QRgb layout that the cast below relies
    // on.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000u) == color)
                line[x] = qRgba(qRed(color), qGreen(color), qBlue(color), 0);
    }
    return image;
}

} // namespace

// Each option moves `i` past its own values, so the loop's ++i lands on the next option or the
// file. -quiet takes effect for a message about the arguments only when it stands before the wrong
// one.
QString readArguments(const QStringList& args, ConvertRequest& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"-out") {
            if (i + 1 >= args.size() || args[i + 1].compare(u"png", Qt::CaseInsensitive) != 0)
                return QStringLiteral("-out takes png");
            ++i;
        } else if (a == u"-transpcolor") {
            const auto r = number(args, i + 1, 0, 255);
            const auto g = number(args, i + 2, 0, 255);
            const auto b = number(args, i + 3, 0, 255);
            if (!r || !g || !b)
                return QStringLiteral("-transpcolor takes three numbers from 0 to 255");
            o.transparent = qRgb(*r, *g, *b);
            i += 3;
        } else if (a == u"-colors") {
            const auto n = number(args, i + 1, 2, 256);
            if (!n)
                return QStringLiteral("-colors takes a number from 2 to 256");
            o.colors = *n;
            ++i;
        } else if (a == u"-quiet") {
            o.quiet = true;
        } else if (a == u"-crop") {
            const auto x = number(args, i + 1, 0, 1 << 20);
            const auto y = number(args, i + 2, 0, 1 << 20);
            const auto w = number(args, i + 3, 1, 1 << 20);
            const auto h = number(args, i + 4, 1, 1 << 20);
            if (!x || !y || !w || !h)
                return QStringLiteral("-crop takes X Y WIDTH HEIGHT");
            o.crop = QRect(*x, *y, *w, *h);
            i += 4;
        } else if (a == u"-D") {
            o.deleteSource = true;
        } else if (a.startsWith(u'-')) {
            // A file name beginning with a dash ends here as well; it can be given as ./-shot.bmp.
            return QStringLiteral("unknown option %1").arg(a);
        } else if (o.source.isEmpty()) {
            o.source = a;
        } else {
            return QStringLiteral("only one source file is converted");
        }
    }
    if (o.source.isEmpty())
        return QStringLiteral("no source file");
    return {};
}

// Only the last extension is replaced: shot.tar.gz gives shot.tar.png. A dot in first place is
// part of the name, so .shot gives .shot.png, and a name without a dot just gains the extension.
QString pngPathOf(const QString& source) {
    const QFileInfo info(source);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.first(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".png"));
}

QString convertToPng(const ConvertRequest& o) {
    QImageReader reader(o.source);
    QImage image = reader.read();
    if (image.isNull())
        return QStringLiteral("cannot read %1: %2").arg(o.source, reader.errorString());
    if (o.crop) {
        // A crop reaching over the edge is cut to the picture: 900 0 200 100 on a picture 1000
        // wide and 500 high keeps 100 by 100.
        const QRect area = o.crop->intersected(image.rect());
        if (area.isEmpty())
            return QStringLiteral("the crop lies outside the picture");
        image = image.copy(area);
    }
    // Cropping comes first so that only the pixels kept are counted, and transparency comes last
    // because reduceColors() drops alpha.
    if (o.colors > 0)
        image = reduceColors(image, o.colors, o.transparent);
    if (o.transparent)
        image = makeTransparent(image, *o.transparent);

    // Written whole or not at all: a failed write leaves no partial PNG behind.
    const QString png = pngPathOf(o.source);
    // QSaveFile writes to a temporary file and puts it in place at commit(); leaving before that
    // keeps an older PNG as it was.
    QSaveFile file(png);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(png, file.errorString());
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(png, writer.errorString());
    // A source that was itself the PNG has just been replaced by the output: keep it.
    const bool sameFile =
        QFileInfo(o.source).absoluteFilePath() == QFileInfo(png).absoluteFilePath();
    if (o.deleteSource && !sameFile && !QFile::remove(o.source))
        return QStringLiteral("cannot delete %1").arg(o.source);
    return {};
}

} // namespace kestavo::picture
