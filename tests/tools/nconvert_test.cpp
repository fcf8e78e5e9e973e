// Our converter as the screenshot export uses it, and its failures.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status;
    QString err;
};

class Nconvert : public testing::Test {
protected:
    QTemporaryDir dir;

    Outcome run(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(NCONVERT_PATH), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    // A 705 x 704 picture: a button-face background and a gradient of many colours.
    QString writeBmp(const QString& name) {
        QImage image(705, 704, QImage::Format_RGB32);
        image.fill(qRgb(240, 240, 240));
        for (int y = 200; y < 400; ++y)
            for (int x = 0; x < 600; ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }
};

const QStringList kExportOptions = {"-out", "png",     "-transpcolor", "240",    "240",
                                    "240",  "-colors", "256",          "-quiet", "-crop",
                                    "1",    "92",      "700",          "584",    "-D"};

} // namespace

TEST_F(Nconvert, ConvertsCropsReducesAndDeletesTheSource) {
    const QString bmp = writeBmp("kestavo_05072014.bmp");
    const Outcome r = run(kExportOptions + QStringList{bmp});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_FALSE(QFile::exists(bmp));
    const QImage png(dir.filePath("kestavo_05072014.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(700, 584));
    EXPECT_EQ(png.format(), QImage::Format_Indexed8);
    EXPECT_LE(png.colorCount(), 256);
    // The background is the transparent colour; the crop starts at x 1, y 92.
    EXPECT_EQ(png.pixel(0, 0), qRgba(240, 240, 240, 0));
    EXPECT_EQ(qAlpha(png.pixel(10, 200 - 92)), 255);
}

TEST_F(Nconvert, WithoutDeleteOrColorsKeepsEverything) {
    const QString bmp = writeBmp("a.bmp");
    EXPECT_EQ(run({"-out", "png", "-transpcolor", "240", "240", "240", bmp}).status, 0);
    EXPECT_TRUE(QFile::exists(bmp));
    const QImage png(dir.filePath("a.png"));
    EXPECT_EQ(png.size(), QSize(705, 704));
    EXPECT_EQ(png.pixel(0, 0), qRgba(240, 240, 240, 0));
    EXPECT_EQ(png.pixel(300, 300), qRgb(300 % 256, 300 % 256, 600 % 256));
}

TEST_F(Nconvert, FailuresKeepTheSourceAndSayWhy) {
    const QString bmp = writeBmp("b.bmp");
    const struct {
        QStringList args;
        int status;
        const char* message;
    } cases[] = {
        {{"-frobnicate", bmp}, 2, "unknown option"},
        {{"-out", "gif", bmp}, 2, "-out takes png"},
        {{"-colors", "9999", bmp}, 2, "-colors"},
        {{"-crop", "1", "2", bmp}, 2, "-crop"},
        {{"-out", "png"}, 2, "no source file"},
        {{"-D", dir.filePath("missing.bmp")}, 1, "cannot read"},
        {{"-D", "-crop", "2000", "2000", "5", "5", bmp}, 1, "outside the picture"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(bmp));
    }
}

TEST_F(Nconvert, UnwritablePngKeepsTheSourceQuietly) {
    const QString bmp = writeBmp("c.bmp");
    ASSERT_TRUE(QDir(dir.path()).mkdir("c.png")); // the PNG's name is taken by a folder
    const Outcome r = run(kExportOptions + QStringList{bmp});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.isEmpty()); // -quiet
    EXPECT_TRUE(QFile::exists(bmp));
}

TEST_F(Nconvert, PngSourceIsNotDeletedAfterBeingReplaced) {
    const QString bmp = writeBmp("d.bmp");
    ASSERT_EQ(run({bmp}).status, 0);
    const QString png = dir.filePath("d.png");
    EXPECT_EQ(run({"-D", "-crop", "0", "0", "10", "10", png}).status, 0);
    EXPECT_EQ(QImage(png).size(), QSize(10, 10));
}
