// How the main window looks: its face colour, its colours under any desktop palette, the
// menu font, and value boxes that show every text whole.
#include "app/main_window/form1.h"
#include "app/main_window/info_dialog.h"
#include "decode/frame_decoder.h"
#include "panel/table/channel_table.h"
#include "panel/value_box.h"
#include "panel/widget_look.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace kestavo;

namespace {

const QString kExampleFrame = "AS2 00 01 2A 0 0123 8F 0\r\n";

class WindowLook : public testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        // A steady text cursor, so that two pictures of the same window are alike.
        QApplication::setCursorFlashTime(0);
        form = openMainWindow();
        ASSERT_TRUE(form);
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        QApplication::setCursorFlashTime(1000);
    }

    std::unique_ptr<Form1> form;
};

int darkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// The ink of a text drawn freely, with room to spare, in the given font.
int inkOf(const QString& text, const QFont& font) {
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPoint(20, 40), text);
    p.end();
    return darkPixels(image, image.rect());
}

// Hex digits of a channel's field in its frame.
int fieldLength(int channel) {
    switch (channel) {
    case 0:
        return 6;
    case 2:
        return 4;
    case 3:
    case 9:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        return 2;
    default:
        return channel >= 11 && channel <= 21 ? 2 : 1;
    }
}

// The frame line of a group with the given field texts; fields not given are zeros.
QString frameLine(ChannelGroup g, const std::map<int, QString>& fields) {
    const char* tags[] = {"AS2", "AS3", "AS4", "AS5"};
    QString line = tags[static_cast<int>(g)];
    for (int n = firstChannel(g); n <= lastChannel(g); ++n)
        line += fields.count(n) ? fields.at(n) : QString(fieldLength(n), u'0');
    if (g == ChannelGroup::AS5)
        line += "0000";
    return line;
}

} // namespace

TEST_F(WindowLook, FrameInsidesShowExactlyTheFaceColour) {
    form->Text8->insertPlainText(kExampleFrame);
    const QImage picture = form->centralWidget()->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(705, 704));
    const QRgb face = qRgb(240, 240, 240);
    EXPECT_EQ(picture.pixel(2, 92), face); // the inner area between the controls
    EXPECT_EQ(picture.pixel(600, 690), face);
    for (QGroupBox* frame :
         {form->Frame1, form->Frame2, form->Frame3, form->Frame4, form->Frame5, form->Frame6}) {
        // Inside the frame's line, below its caption, wherever no control lies.
        const QRect inside = frame->geometry().adjusted(3, 24, -3, -3);
        int checked = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QPoint local = QPoint(x, y) - frame->pos();
                bool covered = false;
                for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    covered |= child->isVisible() && child->geometry().contains(local);
                if (covered)
                    continue;
                ++checked;
                ASSERT_EQ(picture.pixel(x, y), face)
                    << frame->title().toStdString() << " at " << x << "," << y;
            }
        }
        EXPECT_GT(checked, 100) << frame->title().toStdString();
    }
}

TEST_F(WindowLook, ReadsTheSameUnderADarkDesktopPalette) {
    auto pictures = [](Form1& f) {
        f.Text8->insertPlainText(kExampleFrame + "as1 hello\r\n");
        f.Text7->setText("status");
        f.MnuFile->adjustSize();
        f.showInfo();
        QList<QImage> shots{f.grab().toImage(), f.MnuFile->grab().toImage(),
                            f.info()->grab().toImage()};
        f.info()->close();
        return shots;
    };
    const QList<QImage> light = pictures(*form);
    form.reset();

    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(QPalette(QColor(45, 45, 45))); // light text on dark grounds
    form = openMainWindow();
    ASSERT_TRUE(form);
    const QList<QImage> dark = pictures(*form);
    QApplication::setPalette(desktop);

    ASSERT_EQ(light.size(), dark.size());
    const char* names[] = {"window", "File menu", "About dialog"};
    for (qsizetype i = 0; i < light.size(); ++i)
        EXPECT_TRUE(light[i] == dark[i]) << names[i];
}

TEST_F(WindowLook, MenuBarInTheMenuFontAndTheChartCaptionInTheWindowStyle) {
    const QFont bar = form->menuBar()->font();
    EXPECT_FALSE(bar.bold());
    EXPECT_EQ(bar, form->MnuFile->font());
    EXPECT_TRUE(form->Frame1->font().bold());
    EXPECT_EQ(form->Frame1->font().pointSizeF(), 9.75);
}

TEST_F(WindowLook, ValueBoxesShowTheWidestTextOfEveryDisplayKindWhole) {
    // For every channel, the field value whose text takes the most room in the regular face,
    // among all values its field can hold (the six-digit count: its largest), read through
    // the decoder.
    const QFontMetrics regular(sansFont(ValueBox::kPoints));
    std::map<int, QString> widestText;
    std::map<int, QString> widestField;
    for (int n = 0; n < kChannelCount; ++n) {
        const ChannelGroup g = *groupOf(n);
        const int digits = fieldLength(n);
        const int values = digits == 6 ? 1 : 1 << (4 * digits);
        for (int v = 0; v < values; ++v) {
            const QString field = digits == 6
                                      ? QStringLiteral("FFFFFF")
                                      : QStringLiteral("%1").arg(v, digits, 16, QChar(u'0'));
            TelemetryStore store;
            QString log;
            decodePass(frameLine(g, {{n, field}}), store, log);
            const auto value = store.storeOf(g).valueAt(1, n);
            ASSERT_TRUE(value && store.storeOf(g).frameCount() == 1) << n << " " << v;
            const auto text = formatChannelValue(ChannelTable[n].display, *value);
            ASSERT_TRUE(text);
            if (!widestText.count(n) ||
                regular.horizontalAdvance(*text) > regular.horizontalAdvance(widestText[n])) {
                widestText[n] = *text;
                widestField[n] = field;
            }
        }
    }

    // One frame of each kind, every field at its widest, through the real window.
    QString text;
    for (ChannelGroup g :
         {ChannelGroup::AS2, ChannelGroup::AS3, ChannelGroup::AS4, ChannelGroup::AS5})
        text += frameLine(g, widestField) + "\r\n";
    form->Text8->insertPlainText(text);

    std::map<DisplayKind, QString> longestOfKind;
    for (int n = 0; n < kChannelCount; ++n) {
        QLineEdit* box = form->Text1[n];
        const QString& expected = widestText[n];
        ASSERT_EQ(box->text(), expected) << n;
        const DisplayKind kind = ChannelTable[n].display;
        if (regular.horizontalAdvance(expected) > regular.horizontalAdvance(longestOfKind[kind]))
            longestOfKind[kind] = expected;
        // Every dark pixel of the text drawn freely is there in the box.
        const QImage shown = box->grab().toImage();
        const int inBox = darkPixels(shown, shown.rect().adjusted(1, 1, -1, -1));
        const int free = inkOf(expected, box->font());
        EXPECT_NEAR(inBox, free, free / 25 + 1) << n << " " << expected.toStdString();
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(expected),
                  static_cast<ValueBox*>(box)->textRoom())
            << expected.toStdString();
    }
    // The texts the issue of cut-off boxes was about are among those shown whole.
    EXPECT_EQ(longestOfKind[DisplayKind::Count], "16777215");
    EXPECT_EQ(longestOfKind[DisplayKind::ChargeFlag], "DISCHARG");
    EXPECT_EQ(longestOfKind[DisplayKind::ModeFlag], "HIBERNAT");
    EXPECT_EQ(longestOfKind[DisplayKind::OnOffFlag], "OFF");
    EXPECT_EQ(longestOfKind[DisplayKind::HoursMinutes].size(), 9); // "-128h255m" and the like
}
