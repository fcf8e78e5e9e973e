// The screenshot on a display scaled to twice the layout's size: the picture keeps the
// layout's pixels, so that the converter's fixed crop keeps the panels and the chart.
#include "app/main_window/form1.h"
#include "app/main_window/screenshot_export.h"
#include "tests/main_window.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kestavo;

namespace {

const QRgb kHighlight = qRgb(255, 255, 192);

class ScaledExport : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = openMainWindow(dir.path());
        ASSERT_TRUE(form);
        ASSERT_EQ(form->devicePixelRatio(), 2.0);
        form->config.imagePath = dir.path() + "/";
        form->Text8->insertPlainText("AS2 00 01 2A 0 0123 8F 0\r\n");
    }

    // A point of channel 3's highlighted value box, right of its short text, in the
    // window's inner area.
    QPoint highlightedBox() const {
        QLineEdit* box = form->Text1[3];
        return box->mapTo(form->centralWidget(), QPoint(box->width() - 5, box->height() / 2));
    }

    QString bmp() const { return bmpPathFor(form->config.imagePath, QDate::currentDate()); }

    QTemporaryDir dir;
    std::unique_ptr<Form1> form;
};

} // namespace

TEST_F(ScaledExport, BmpHoldsTheInnerAreaAtItsLayoutSize) {
    form->exportHooks.locateConverter = [] { return QString(); };
    form->exportHooks.message = [](const QString&, const QString&, bool) {};
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    const QImage saved(bmp());
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(705, 704));
    EXPECT_EQ(saved.pixel(highlightedBox()), kHighlight);
    EXPECT_EQ(saved.pixel(2, 92), qRgb(240, 240, 240));
}

TEST_F(ScaledExport, CropKeepsWhatItKeepsAtScaleOne) {
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->Text7->text().endsWith(" converted and saved"); }, 20000))
        << form->Text7->text().toStdString();
    const QImage png(pngPathFor(bmp()));
    ASSERT_EQ(png.size(), QSize(700, 584));
    EXPECT_EQ(png.pixel(highlightedBox() - QPoint(1, 92)), kHighlight);
}
