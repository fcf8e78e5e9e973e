// File > "Export telemetry…": the CSV of every frame the stores hold, on the real window.
#include "app/main_window/form1.h"
#include "app/main_window/telemetry_export.h"
#include "panel/table/channel_table.h"
#include "panel/table/row_cells.h"
#include "tests/app/save_dialog.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <charconv>
#include <gtest/gtest.h>
#include <memory>

using namespace kestavo;

namespace {

const char* const kHeader = "kind,frame,channel,caption,unit,value,display\r\n";

// Writes one frame's values into a store, as the decoder does.
void putFrame(TelemetryStore& store, ChannelGroup g, std::initializer_list<double> values) {
    FrameStore& frames = store.storeOf(g);
    const std::int64_t slot = frames.beginFrame();
    int channel = firstChannel(g);
    for (double v : values)
        frames.setValue(slot, channel++, v);
}

} // namespace

TEST(TelemetryCsv, EmptyStoresGiveTheHeaderAlone) {
    EXPECT_EQ(telemetryCsv(TelemetryStore()), kHeader);
}

TEST(TelemetryCsv, RowsPerKindInTagOrderThenSlotThenChannel) {
    TelemetryStore store;
    putFrame(store, ChannelGroup::AS5, {3.5, 4.25, -12.5, 0.1 + 0.2, 1e300, 2});
    putFrame(store, ChannelGroup::AS2, {298, 0, 291, 3.91, 0});
    putFrame(store, ChannelGroup::AS2, {1, 1, 60, 3.9, 3e9});
    EXPECT_EQ(telemetryCsv(store),
              std::string(kHeader) +
                  "AS2,1,0,CW count,,298,298\r\n"
                  "AS2,1,1,Charging Status,,0,CHARG\r\n"
                  "AS2,1,2,Main OBC Resets,,291,1h35m\r\n"
                  "AS2,1,3,Battery Volt,V,3.91,3.91\r\n"
                  "AS2,1,4,Satellite Mode,,0,NORM\r\n"
                  "AS2,2,0,CW count,,1,1\r\n"
                  "AS2,2,1,Charging Status,,1,DISCHARG\r\n"
                  "AS2,2,2,Main OBC Resets,,60,0h60m\r\n"
                  "AS2,2,3,Battery Volt,V,3.9,3.90\r\n"
                  // Outside a 32-bit integer: the value box shows nothing.
                  "AS2,2,4,Satellite Mode,,3e+09,\r\n"
                  "AS5,1,23,Battery Volt,V,3.5,3.50\r\n"
                  "AS5,1,24,Bus Volt,V,4.25,4.25\r\n"
                  "AS5,1,25,Batt Temp 1,C,-12.5,-12.50\r\n"
                  // The shortest text that reads back as the very same double.
                  "AS5,1,26,Batt Temp 2,C,0.30000000000000004,0.30\r\n"
                  "AS5,1,27,Batt Temp 3,C,1e+300," +
                  formatChannelValue(DisplayKind::TwoDecimals, 1e300)->toStdString() +
                  "\r\n"
                  "AS5,1,28,Satellite Mode,,2,HIBERNAT\r\n");
}

TEST(TelemetryCsv, AKindPastAHundredFramesGivesItsHundredSlots) {
    TelemetryStore store;
    for (int i = 1; i <= 130; ++i)
        putFrame(store, ChannelGroup::AS3, {1, 0, 1, 1, static_cast<double>(i), 0});
    const std::string csv = telemetryCsv(store);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 100 * 6);
    EXPECT_NE(csv.find("AS3,100,9,Battery Volt,V,100,100.00\r\n"), std::string::npos);
    EXPECT_EQ(csv.find("AS3,101,"), std::string::npos);
}

TEST(RowCells, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
    };
    for (const auto& [text, field] : cases) {
        std::string out;
        appendCsvField(out, text);
        EXPECT_EQ(out, field) << text;
    }
}

TEST(TelemetryCsvFile, WrittenWholeAndReplacesAnOldFile) {
    QTemporaryDir dir;
    TelemetryStore store;
    putFrame(store, ChannelGroup::AS2, {298, 0, 291, 3.91, 0});
    const QString path = dir.filePath("t.csv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10000, 'x'));
    old.close();
    EXPECT_FALSE(writeTelemetryCsv(store, path).failed());
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll().toStdString(), telemetryCsv(store));
}

TEST(TelemetryCsvFile, UnwritablePlaceGivesTheReasonAndLeavesNothing) {
    QTemporaryDir dir;
    const QString inMissingFolder = dir.filePath("no-such-folder/t.csv");
    ASSERT_TRUE(QDir(dir.path()).mkdir("a-folder"));
    for (const QString& path : {inMissingFolder, dir.filePath("a-folder")}) {
        const Failure failure = writeTelemetryCsv(TelemetryStore(), path);
        EXPECT_EQ(failure.what, "cannot write");
        EXPECT_EQ(failure.subject, path.toStdString());
        EXPECT_FALSE(failure.reason.empty()) << path.toStdString();
    }
    EXPECT_FALSE(QFile::exists(inMissingFolder));
    EXPECT_TRUE(QFileInfo(dir.filePath("a-folder")).isDir());
}

namespace {

class TelemetryExportWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = openMainWindow();
        ASSERT_TRUE(form);
    }

    // Chooses File > "Export telemetry…" with the mouse and answers the save dialog with
    // `path`; a message box that follows is read and closed. Returns the box's title and
    // text, empty when none came up.
    QStringList exportTo(const QString& path) {
        QStringList box;
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!answered && answerSaveDialog(modal, path)) {
                answered = true;
            } else if (auto* m = qobject_cast<QMessageBox*>(modal)) {
                box = {m->windowTitle(), m->text()};
                m->close();
            }
        });
        poll.start(20);
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(form->MnuFile->menuAction()).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->MnuFile->isVisible(); }));
        QTest::mouseClick(form->MnuFile, Qt::LeftButton, {},
                          form->MnuFile->actionGeometry(form->MenuFileExport).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }));
        QTest::qWait(200);
        return box;
    }

    QTemporaryDir dir;
    std::unique_ptr<Form1> form;
};

} // namespace

TEST_F(TelemetryExportWindow, WritesWhatTheStoresHoldAndChangesNothingElse) {
    form->Text8->insertPlainText("AS2 00 01 2A 0 0123 8F 0\r\n"
                                 "as1 hello\r\n"
                                 "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0\r\n"
                                 "as2 00 01 2b 0 0123 8e 0\r\n"
                                 "AS5 91 C8 80 7A 99 0 1F2E\r\n");
    const TelemetryStore& store = form->store();
    ASSERT_EQ(store.storeOf(ChannelGroup::AS2).frameCount(), 2);
    const QString log = form->Text2->toPlainText();

    const QString path = dir.filePath("telemetry.csv");
    EXPECT_TRUE(exportTo(path).isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), "kind,frame,channel,caption,unit,value,display\r");
    // Read back against the store: every stored frame, every channel of its kind, in order.
    qsizetype at = 1;
    for (ChannelGroup g : kAllGroups) {
        const FrameStore& frames = store.storeOf(g);
        for (std::int64_t slot = 1; slot <= frames.frameCount(); ++slot) {
            for (int channel = firstChannel(g); channel <= lastChannel(g); ++channel, ++at) {
                ASSERT_LT(at, lines.size());
                const QList<QByteArray> cells = lines[at].chopped(1).split(',');
                ASSERT_EQ(cells.size(), 7) << lines[at].toStdString();
                EXPECT_EQ(cells[0], groupTag(g));
                EXPECT_EQ(cells[1].toLongLong(), slot);
                EXPECT_EQ(cells[2].toInt(), channel);
                EXPECT_EQ(cells[3], ChannelTable[channel].caption);
                EXPECT_EQ(cells[4], ChannelTable[channel].unit);
                double value = 0;
                std::from_chars(cells[5].cbegin(), cells[5].cend(), value);
                EXPECT_EQ(value, frames.valueAt(slot, channel));
                EXPECT_EQ(cells[6], formatChannelValue(ChannelTable[channel].display,
                                                       *frames.valueAt(slot, channel))
                                        ->toLatin1());
            }
        }
    }
    EXPECT_EQ(at, 1 + 2 * 5 + 12 + 6);
    EXPECT_EQ(lines.size(), at + 1); // and the last row ends in CR LF
    EXPECT_TRUE(lines.back().isEmpty());

    // No decode, no status line text, nothing else.
    EXPECT_EQ(store.storeOf(ChannelGroup::AS2).frameCount(), 2);
    EXPECT_EQ(form->Text2->toPlainText(), log);
    EXPECT_TRUE(form->Text7->text().isEmpty());
}

TEST_F(TelemetryExportWindow, FileThatCannotBeWrittenIsNamedInAMessageBox) {
    form->Text8->insertPlainText("AS2 00 01 2A 0 0123 8F 0\r\n");
    const QString path = dir.filePath("no-such-folder/telemetry.csv");
    const QStringList box = exportTo(path);
    ASSERT_EQ(box.size(), 2);
    EXPECT_EQ(box[0], "Error");
    EXPECT_TRUE(box[1].startsWith("The telemetry could not be saved as " + path + ": "))
        << box[1].toStdString();
    EXPECT_GT(box[1].size(), ("The telemetry could not be saved as " + path + ": ").size());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(form->Text7->text().isEmpty());
}
