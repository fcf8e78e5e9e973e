// The window's telemetry archive on the real window: lines heard in a recording are filed
// with their times (from a SatNOGS name, or approximate), once however often the recording is
// heard; typed input is filed under the time the operator gives; an archive that cannot be
// used is named in a message, and the window goes on with every line in the input box.
#include "app/history/history_window.h"
#include "app/main_window/form1.h"
#include "app/main_window/heard_archive.h"
#include "app/main_window/recording_import.h"
#include "archive/telemetry_archive.h"
#include "archive/time/utc_time.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "heard/line_sources.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kestavo;

namespace {

const std::vector<std::string> kFrames = {"AS2 00 01 2A 0 0123 8F 0", "AS3 1 0 1 1 8C 0"};

class WindowArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        form = openMainWindow();
        ASSERT_TRUE(form);
        archivePath = dir.filePath("telemetry.sqlite");
        form->setArchivePath(archivePath);
        form->recordingImport()->onFinished = [this](RecordingImport::Outcome) { done = true; };
    }

    // A recording of the two frames, named `name`; the times the lines were sent at.
    QString record(const QString& name) {
        const audio::synth::Signal s = audio::synth::synthesize(kFrames, {}, 1);
        sent = s.lines;
        const QString path = dir.filePath(name);
        EXPECT_FALSE(audio::synth::writeRecording(path.toStdString(), s.samples, s.sampleRate,
                                                  audio::synth::RecordingFormat::Wav16)
                         .failed());
        return path;
    }

    void hear(const QString& path) {
        done = false;
        ASSERT_TRUE(form->recordingImport()->importFile(path));
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 120000)
            QTest::qWait(10);
        ASSERT_TRUE(done);
    }

    std::vector<archive::StoredFrame> stored() {
        archive::ArchiveError error;
        auto a =
            archive::TelemetryArchive::open(archivePath.toStdString(), error, {.readOnly = true});
        EXPECT_TRUE(a) << error.message;
        std::vector<archive::StoredFrame> frames;
        if (a) {
            EXPECT_FALSE(a->frames({}, frames).failed());
        }
        return frames;
    }

    // Answers every message box with OK while the test runs, keeping their texts.
    void answerMessageBoxes(QStringList& texts) {
        auto* timer = new QTimer(form.get());
        QObject::connect(timer, &QTimer::timeout, [&texts] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    texts.append(box->text());
                    box->accept();
                }
        });
        timer->start(20);
    }

    QTemporaryDir dir;
    QString archivePath;
    std::unique_ptr<Form1> form;
    std::vector<audio::synth::SentLine> sent;
    bool done = false;
};

TEST_F(WindowArchiveTest, ARecordingsLinesAreFiledOnceWithTheTimesItsNameGives) {
    const QString path = record("satnogs_8041234_2026-03-14T09-26-53.wav");
    hear(path);
    hear(path); // the same recording again adds nothing
    const std::vector<archive::StoredFrame> frames = stored();
    ASSERT_EQ(frames.size(), 2u);
    const std::int64_t start = archive::utcMilliseconds(2026, 3, 14, 9, 26, 53);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(double(frames[i].key.timeMs - start), sent[i].startSeconds * 1000, 500.0);
        EXPECT_FALSE(frames[i].approximate);
    }
    EXPECT_EQ(QString::fromStdString(frames[0].text).remove(' '),
              QString::fromStdString(kFrames[0]).remove(' '));
}

TEST_F(WindowArchiveTest, ARecordingOfUnknownStartIsFiledAsApproximate) {
    hear(record("pass.wav"));
    const std::vector<archive::StoredFrame> frames = stored();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].approximate);
    // Its file time less its length: a moment ago.
    EXPECT_NEAR(double(frames[0].key.timeMs), double(archive::nowUtcMs()), 120000.0);
}

// File > "Telemetry history…" opens the history window, which grows while a recording is
// heard.
TEST_F(WindowArchiveTest, TheHistoryWindowShowsWhatIsHeardAsItIsFiled) {
    form->MenuFileHistory->trigger();
    HistoryWindow* history = form->historyWindow();
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->isVisible());
    auto* tree = history->findChild<QTreeWidget*>(QStringLiteral("latestTree"));
    ASSERT_TRUE(tree);
    const QTreeWidgetItem* as3 = tree->topLevelItem(2);
    ASSERT_TRUE(as3);
    const QString before = as3->text(kColumnTime);
    hear(record("satnogs_8041234_2026-03-14T09-26-53.wav"));
    EXPECT_NE(as3->text(kColumnTime), before);
    EXPECT_TRUE(as3->text(kColumnTime).startsWith(QStringLiteral("2026-03-14")))
        << as3->text(kColumnTime).toStdString();
}

TEST_F(WindowArchiveTest, TypedInputIsFiledUnderTheTimeTheOperatorGives) {
    form->Text8->setPlainText(QString::fromStdString(kFrames[0] + "\r\n" + kFrames[1]));
    const std::int64_t when = archive::utcMilliseconds(2025, 12, 31, 23, 59, 0);
    QTimer::singleShot(0, [when] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("askInputTime")) {
                w->findChild<QDateTimeEdit*>()->setDateTime(
                    QDateTime::fromMSecsSinceEpoch(when, QTimeZone::utc()));
                static_cast<QDialog*>(w)->accept();
            }
    });
    form->addInputToArchive();
    const std::vector<archive::StoredFrame> frames = stored();
    ASSERT_EQ(frames.size(), 2u);
    for (const archive::StoredFrame& f : frames)
        EXPECT_EQ(f.key.timeMs, when);
}

TEST_F(WindowArchiveTest, AnArchiveThatCannotBeUsedIsNamedAndNothingHeardIsLost) {
    const QString bad = dir.filePath("not-an-archive.sqlite");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    form->setArchivePath(bad);
    QStringList told;
    answerMessageBoxes(told);
    hear(record("pass.wav"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(bad)) << told[0].toStdString();
    EXPECT_TRUE(form->Text8->toPlainText().remove(' ').contains(
        QString::fromStdString(kFrames[1]).remove(' ')));
    // Told once: the next recording goes to the box without another message.
    hear(record("pass2.wav"));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(form->Text8->toPlainText().count(QStringLiteral("AS3")), 2);
    // Asked for by the operator, the history window is not there, and why is told again.
    form->MenuFileHistory->trigger();
    QTest::qWait(100);
    EXPECT_FALSE(form->historyWindow());
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].contains(bad));
}

TEST(ArchiveLines, CarryTheirTimesAndSources) {
    const heard::RecordingStart start{1000000, heard::StartFrom::FileTime, true};
    const archive::LineInput r =
        heard::recordingLine("AS1 HI", {1, 1, 1, 1, 1, 1}, 2.5, start, "a.wav");
    EXPECT_EQ(r.timeMs, 1002500);
    EXPECT_EQ(r.offsetMs, 2500);
    EXPECT_TRUE(r.approximate);
    EXPECT_EQ(r.source, archive::SourceKind::Recording);
    const archive::LineInput l = heard::liveLine("AS1 HI", {}, 77, "USB audio");
    EXPECT_EQ(l.source, archive::SourceKind::Live);
    EXPECT_EQ(l.sourceName, "USB audio");
    const std::vector<archive::LineInput> typed =
        typedLines(QStringLiteral("AS1 A\r\n\r\n  AS1 B  \u2029AS1 C\nAS1 D"), 5);
    ASSERT_EQ(typed.size(), 4u);
    EXPECT_EQ(typed[1].text, "AS1 B");
    EXPECT_EQ(typed[3].timeMs, 5);
}

} // namespace
