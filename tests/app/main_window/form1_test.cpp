// The main window driven as a user drives it: keys into Text8, clicks on Option1(n).
#include "app/main_window/form1.h"
#include "decode/frame_decoder.h"
#include "panel/channel_selection.h"
#include "panel/chart_control.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kestavo;

namespace {

// The example frame of the README: CW count 298, charging, 1h35m, 3.91 V, normal mode.
const QString kExampleFrame = "AS2 00 01 2A 0 0123 8F 0";

class Form1Test : public testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        form = openMainWindow();
        ASSERT_TRUE(form);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    void type(const QString& keys) {
        form->Text8->setFocus();
        QTest::keyClicks(form->Text8, keys);
    }
    // What a paste does: one insertion of the whole text at the cursor.
    void paste(const QString& text) { form->Text8->insertPlainText(text); }

    void clickOption(int n) {
        QRadioButton* b = form->Option1[n];
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }

    QColor background(int n) const { return form->Text1[n]->palette().color(QPalette::Base); }
    std::int64_t count(ChannelGroup g) const { return form->store().storeOf(g).frameCount(); }
    int checkedCount() const {
        int c = 0;
        for (QRadioButton* b : form->Option1)
            c += b->isChecked();
        return c;
    }

    std::unique_ptr<Form1> form;
};

} // namespace

TEST_F(Form1Test, StartsWithCaptionsUnitsAndNothingElse) {
    EXPECT_EQ(form->windowTitle(), "MIRELL-1 KESTAVO CW Telemetry Decoder (QZ9QZ)");
    EXPECT_EQ(form->Option1[0]->text(), "CW count");
    EXPECT_EQ(form->Option1[5]->text(), "MainOBC Status");
    EXPECT_EQ(form->Option1[28]->text(), "Satellite Mode");
    EXPECT_EQ(form->Label2[11]->text(), "mA");
    EXPECT_EQ(form->Label2[25]->text(), "C");
    EXPECT_EQ(form->Label2[4]->text(), "");
    for (int n = 0; n < kChannelCount; ++n)
        EXPECT_TRUE(form->Text1[n]->text().isEmpty()) << n;
    EXPECT_EQ(checkedCount(), 0);
    EXPECT_TRUE(form->Frame1->title().isEmpty());
    EXPECT_TRUE(form->Text7->text().isEmpty());
    EXPECT_TRUE(form->Command1->isVisible());
    EXPECT_EQ(form->MnuFile->title(), "File");
    EXPECT_EQ(form->MenuFileExit->text(), "Exit");
    EXPECT_EQ(form->MnuInfo->text(), "Info");
}

TEST_F(Form1Test, FileMenuHoldsItsItemsAboveExit) {
    const QList<QAction*> expected = {form->MenuFileOpenRecording, form->MenuFileListen,
                                      form->MenuFileExport,        form->MenuFileAddInput,
                                      form->MenuFileHistory,       form->MenuFileSatnogs,
                                      form->MenuFileExit};
    EXPECT_EQ(form->MnuFile->actions(), expected);
    EXPECT_EQ(form->MenuFileOpenRecording->text(), QStringLiteral("Open recording…"));
    EXPECT_EQ(form->MenuFileListen->text(), QStringLiteral("Listen…"));
    EXPECT_EQ(form->MenuFileExport->text(), QStringLiteral("Export telemetry…"));
    EXPECT_EQ(form->MenuFileAddInput->text(), QStringLiteral("Add input to archive…"));
    EXPECT_EQ(form->MenuFileHistory->text(), QStringLiteral("Telemetry history…"));
    EXPECT_EQ(form->MenuFileSatnogs->text(), QStringLiteral("Fetch from SatNOGS…"));
}

TEST_F(Form1Test, ExampleFrameFillsThePanelAndTheChart) {
    type(kExampleFrame);
    EXPECT_EQ(count(ChannelGroup::AS2), 1);
    const char* shown[] = {"298", "CHARG", "1h35m", "3.91", "NORM"};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(form->Text1[n]->text(), shown[n]);
    // The other groups show their zero rendering.
    EXPECT_EQ(form->Text1[5]->text(), "OFF");
    EXPECT_EQ(form->Text1[9]->text(), "0.00");
    EXPECT_EQ(form->Text1[10]->text(), "NORM");
    EXPECT_EQ(form->Text1[20]->text(), "0.00");
    EXPECT_EQ(form->Text1[28]->text(), "NORM");

    EXPECT_TRUE(form->Option1[3]->isChecked());
    EXPECT_EQ(checkedCount(), 1);
    EXPECT_EQ(background(3), kHighlightColor);
    EXPECT_EQ(background(0), kPlainColor);
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
    EXPECT_EQ(form->MSChart1->rowCount(), 1);
    EXPECT_EQ(form->MSChart1->labelOfRow(1), "1");
    EXPECT_EQ(form->MSChart1->valueOfRow(1), 3.91);
    EXPECT_EQ(form->MSChart1->series()->count(), 1);
}

TEST_F(Form1Test, EveryChangeDecodesTheWholeTextAgain) {
    paste("AS2 00 01 2A 0 0123 8F 0\r\nAS2 00 04 d2 1 0a1e 9b 1\r\nAS4 1A 33 66 4C 0F 20 05 "
          "40 2B 10 95 0\r\n");
    EXPECT_EQ(count(ChannelGroup::AS2), 2);
    EXPECT_EQ(count(ChannelGroup::AS4), 1);
    type("x"); // one key anywhere: every frame is appended once more
    EXPECT_EQ(count(ChannelGroup::AS2), 4);
    EXPECT_EQ(count(ChannelGroup::AS4), 2);
    ChartControl* chart = form->MSChart1;
    ASSERT_EQ(chart->rowCount(), 4);
    EXPECT_EQ(chart->valueOfRow(1), chart->valueOfRow(3));
    EXPECT_EQ(chart->valueOfRow(2), chart->valueOfRow(4));
    EXPECT_EQ(chart->labelOfRow(4), "4");
    // The panel keeps the first frame of each kind.
    EXPECT_EQ(form->Text1[0]->text(), "298");
    EXPECT_EQ(form->Text1[11]->text(), "101.96");
}

TEST_F(Form1Test, EmptyingTheBoxKeepsTheStoresAndSelectsChannel3) {
    paste(kExampleFrame);
    clickOption(14);
    form->Text8->selectAll();
    QTest::keyClick(form->Text8, Qt::Key_Delete);
    EXPECT_TRUE(form->Text8->toPlainText().isEmpty());
    EXPECT_EQ(count(ChannelGroup::AS2), 1);
    EXPECT_EQ(form->Text1[3]->text(), "3.91");
    EXPECT_TRUE(form->Option1[3]->isChecked());
    EXPECT_FALSE(form->Option1[14]->isChecked());
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
}

TEST_F(Form1Test, ClickingChannelsSelectsExclusivelyAcrossFrames) {
    paste(kExampleFrame + "\r\nAS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0");
    clickOption(14);
    EXPECT_TRUE(form->Option1[14]->isChecked());
    EXPECT_FALSE(form->Option1[3]->isChecked());
    EXPECT_EQ(checkedCount(), 1);
    EXPECT_EQ(background(14), kHighlightColor);
    EXPECT_EQ(background(3), kPlainColor);
    EXPECT_EQ(form->Frame1->title(), "RX Curr [mA]");
    EXPECT_EQ(form->MSChart1->rowCount(), 1);
    EXPECT_EQ(*form->MSChart1->valueOfRow(1), 76000 / 255.0 / 2);

    clickOption(10);
    EXPECT_EQ(form->Frame1->title(), "Satellite Mode");
    EXPECT_EQ(form->MSChart1->rowCount(), 0);
    clickOption(23);
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
    clickOption(24);
    EXPECT_EQ(form->Frame1->title(), "Bus Volt [V]");

    clickOption(3);
    EXPECT_EQ(checkedCount(), 1);
    EXPECT_TRUE(form->Option1[3]->isChecked());
    EXPECT_EQ(background(3), kHighlightColor);
    EXPECT_EQ(background(24), kPlainColor);
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
    EXPECT_EQ(form->MSChart1->valueOfRow(1), 3.91);
}

TEST_F(Form1Test, ChosenChannelLastsOnlyUntilTheNextChange) {
    paste(kExampleFrame);
    clickOption(12);
    type(" ");
    EXPECT_TRUE(form->Option1[3]->isChecked());
    EXPECT_FALSE(form->Option1[12]->isChecked());
    EXPECT_EQ(background(12), kPlainColor);
}

TEST_F(Form1Test, TextLinesGoToTheEndOfTheLogWhateverItHolds) {
    paste("as1 hello world\r\n");
    EXPECT_EQ(form->Text2->toPlainText(), "AS1 HELLO WORLD\n");
    // The operator edits the log and leaves the cursor at its start.
    form->Text2->setFocus();
    QTest::keyClick(form->Text2, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->Text2, "edited by hand");
    QTest::keyClick(form->Text2, Qt::Key_Home, Qt::ControlModifier);
    type("x");
    EXPECT_EQ(form->Text2->toPlainText(), "edited by handAS1 HELLO WORLD\n");
    EXPECT_EQ(form->Text2->cursorPosition(), LogView::Pos{});
}

TEST_F(Form1Test, TypingAnAs1LineLogsItAfterEveryKey) {
    type("as1 hi");
    EXPECT_EQ(form->Text2->toPlainText(), "AS1\nAS1 \nAS1 H\nAS1 HI\n");
}

TEST_F(Form1Test, DecoderSeesTheBoxTextAsTyped) {
    // A non-breaking space is a character for the decoder, not a blank.
    paste(QString::fromUtf16(u"AS2 00 01 2A 0 0123\u00A08F 0"));
    EXPECT_EQ(count(ChannelGroup::AS2), 0);
    form->Text8->clear();
    // Line breaks typed with Enter reach the decoder as CR LF.
    type("AS3 1 0 1 1 8C 0");
    QTest::keyClick(form->Text8, Qt::Key_Return);
    type("AS3 1 0 1 1 8C 1");
    // The first line counts at its last key, at Enter, and at each of the 16 keys after;
    // the second at its last key.
    EXPECT_EQ(count(ChannelGroup::AS3), 1 + 1 + 16 + 1);
    EXPECT_EQ(form->store().storeOf(ChannelGroup::AS3).valueAt(19, 10), 1.0);
    EXPECT_EQ(form->store().storeOf(ChannelGroup::AS3).valueAt(18, 10), 0.0);
}

TEST_F(Form1Test, PastedLineBreaksOfEveryKindSeparateLines) {
    // The box turns CR, LF and CR LF alike into line breaks, which the decoder reads as CR LF.
    QApplication::clipboard()->setText("AS3 1 0 1 1 8C 0\rAS3 1 0 1 1 8C 0\nAS3 1 0 1 1 8C 0\r\n");
    form->Text8->setFocus();
    QTest::keyClick(form->Text8, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(count(ChannelGroup::AS3), 3);
    EXPECT_EQ(form->Text8->toPlainText(), "AS3 1 0 1 1 8C 0\nAS3 1 0 1 1 8C 0\nAS3 1 0 1 1 8C 0\n");
}

TEST_F(Form1Test, DroppingTextInsertsNothing) {
    EXPECT_FALSE(form->Text8->acceptDrops());
    EXPECT_FALSE(form->Text8->viewport()->acceptDrops());
}

TEST_F(Form1Test, DecimalCommaLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    paste(kExampleFrame + "\r\nAS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0\r\nAS2 FFFFFF 0 0000 00 0");
    EXPECT_EQ(form->Text1[3]->text(), "3,91");
    EXPECT_EQ(form->Text1[11]->text(), "101,96");
    EXPECT_EQ(form->Text1[0]->text(), "298");
}

TEST_F(Form1Test, FullStoreFillsTheFirstHundredRows) {
    QString text;
    for (int i = 0; i < 130; ++i)
        text += QStringLiteral("AS3 1 0 1 1 %1 0\r\n").arg(i, 2, 16, QChar(u'0'));
    paste(text);
    clickOption(9);
    ChartControl* chart = form->MSChart1;
    EXPECT_EQ(chart->rowCount(), 130);
    EXPECT_EQ(chart->row(), 101);
    EXPECT_EQ(chart->labelOfRow(100), "100");
    EXPECT_TRUE(chart->valueOfRow(100));
    EXPECT_FALSE(chart->valueOfRow(101));
    EXPECT_TRUE(chart->labelOfRow(101).isEmpty());
    EXPECT_EQ(chart->series()->count(), 100);
    EXPECT_LE(chart->axisLabels().size(), 15);
}

TEST_F(Form1Test, CounterBeyond32767TitlesButKeepsTheRows) {
    paste(kExampleFrame);
    QString text;
    for (int i = 0; i < 32768; ++i)
        text += u"AS3 1 0 1 1 8C 0\r\n";
    clickOption(9);
    form->Text8->setPlainText(text); // one pass: AS3 counter 32768
    EXPECT_EQ(count(ChannelGroup::AS3), 32768);
    clickOption(9);
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
    EXPECT_EQ(form->MSChart1->rowCount(), 1); // channel 3's plot, left as it was
    EXPECT_EQ(form->MSChart1->valueOfRow(1), 3.91);
}

TEST_F(Form1Test, GeometryFollowsTheLayoutTable) {
    EXPECT_EQ(form->centralWidget()->size(), QSize(705, 704));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->Text8->geometry(), QRect(8, 0, 689, 89));
    EXPECT_EQ(form->Frame4->geometry(), QRect(472, 96, 225, 281));
    EXPECT_EQ(form->Frame1->geometry(), QRect(8, 384, 689, 289));
    EXPECT_EQ(form->Option1[22]->parentWidget(), form->Frame4);
    EXPECT_EQ(form->Option1[22]->geometry(), QRect(8, 200, 121, 17));
    EXPECT_EQ(form->Text1[4]->geometry(), QRect(136, 88, 41, 19));
    EXPECT_EQ(form->Label2[27]->geometry(), QRect(184, 88, 25, 17));
    EXPECT_EQ(form->Label2[10]->parentWidget(), form->Frame2);
    EXPECT_EQ(form->Label2[10]->geometry(), QRect(400, 88, 25, 17));
    EXPECT_EQ(form->Label2_100->geometry(), QRect(584, 48, 25, 17));
    EXPECT_EQ(form->Command1->geometry(), QRect(8, 680, 33, 17));
    EXPECT_EQ(form->Text7->geometry(), QRect(48, 680, 433, 17));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(Form1Test, ArrowKeysMoveWithinTheFrameThatHasTheFocus) {
    paste(kExampleFrame);
    clickOption(0);
    QTest::keyClick(form->Option1[0], Qt::Key_Down);
    EXPECT_TRUE(form->Option1[1]->isChecked());
    EXPECT_EQ(background(1), kHighlightColor);
    EXPECT_EQ(form->Frame1->title(), "Charging Status");

    // The last row of "AS2 Time": the rows of "AS5 Voltage" lie below it, in another frame.
    clickOption(4);
    QTest::keyClick(form->Option1[4], Qt::Key_Down);
    QTest::keyClick(form->Option1[4], Qt::Key_Right);
    EXPECT_TRUE(form->Option1[4]->isChecked());
    EXPECT_TRUE(form->Option1[4]->hasFocus());
    EXPECT_EQ(checkedCount(), 1);
    EXPECT_EQ(form->Frame1->title(), "Satellite Mode");

    QTest::keyClick(form->Option1[4], Qt::Key_Up);
    EXPECT_TRUE(form->Option1[3]->isChecked());
    EXPECT_EQ(checkedCount(), 1);
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
}

TEST_F(Form1Test, StoredRowsSpanTheChartHoweverFarTheCounterRuns) {
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("AS2 00 01 2A 0 0123 %1 0\r\n").arg(0x80 + i % 40, 2, 16);
    paste(text);
    type("123456789"); // nine more passes: the counter stands at 1,000
    ASSERT_EQ(count(ChannelGroup::AS2), 1000);
    ChartControl* chart = form->MSChart1;
    EXPECT_EQ(chart->rowCount(), 1000);
    ASSERT_EQ(chart->series()->count(), 100);
    QChart* c = chart->chart();
    QAbstractSeries* series = c->series().first();
    const QRectF plot = c->plotArea();
    const QPointF first = c->mapToPosition(chart->series()->at(0), series);
    const QPointF last = c->mapToPosition(chart->series()->at(99), series);
    EXPECT_NEAR(first.x(), plot.left(), plot.width() * 0.02);
    EXPECT_NEAR(last.x(), plot.right(), plot.width() * 0.02);
    EXPECT_EQ(chart->axisLabels().last(), "100");
}
