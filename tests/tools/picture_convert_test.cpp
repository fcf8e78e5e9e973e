// nconvert's work on its own: the PNG's name beside its source, and the transparent colour
// kept through a reduction of colours that the picture's more frequent ones would fill.
#include "tools/picture/picture_convert.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavo::picture;

TEST(PictureConvert, ThePngLiesBesideItsSourceUnderItsNameWithoutItsLastExtension) {
    const struct {
        const char* source;
        const char* png;
    } cases[] = {
        {"/tmp/shot.bmp", "/tmp/shot.png"},
        {"/tmp/shot.2024.bmp", "/tmp/shot.2024.png"},
        {"/tmp/shot", "/tmp/shot.png"},
        {"/tmp/a.d/shot", "/tmp/a.d/shot.png"},
        {"/tmp/.hidden", "/tmp/.hidden.png"},
        {"/tmp/shot.png", "/tmp/shot.png"},
        {"shot.bmp", "./shot.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pngPathOf(QString::fromUtf8(c.source)).toStdString(), c.png);
}

TEST(PictureConvert, ARareTransparentColourOutlivesAReductionOfColours) {
    QTemporaryDir dir;
    // Three colours, the one to be made transparent in a single pixel.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(qRgb(200, 0, 0));
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < 10; ++y)
            image.setPixel(x, y, qRgb(0, 0, 200));
    image.setPixel(0, 0, qRgb(240, 240, 240));
    const QString source = dir.filePath("three.bmp");
    ASSERT_TRUE(image.save(source, "BMP"));

    ConvertRequest request;
    ASSERT_EQ(readArguments({"-transpcolor", "240", "240", "240", "-colors", "2", source}, request),
              QString());
    EXPECT_EQ(convertToPng(request), QString());
    const QImage png(dir.filePath("three.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.pixel(0, 0), qRgba(240, 240, 240, 0));
    EXPECT_EQ(qAlpha(png.pixel(5, 5)), 255) << "the most frequent colour is kept";
}
