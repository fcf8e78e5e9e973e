// File > Open recording… on the real window: heard lines appended to Text8 in one edit.
#include "app/main_window/form1.h"
#include "app/main_window/recording_import.h"
#include "audio/sound/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/audio/unreadable_recordings.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace kestavo;
using Outcome = RecordingImport::Outcome;

namespace {

class RecordingImportTest : public testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        form = openMainWindow();
        ASSERT_TRUE(form);
        // The importer has no meta-object of its own: find it by its C++ type.
        for (QObject* child : form->children())
            if (auto* found = dynamic_cast<RecordingImport*>(child))
                import = found;
        ASSERT_TRUE(import);
        import->onFinished = [this](Outcome o) { outcome = o;
    };
} void TearDown() override {
    QLocale::setDefault(QLocale::system());
}

QString record(const char* name, const std::vector<std::string>& lines,
               audio::synth::SynthOptions o = {}) {
    const audio::synth::Signal s = audio::synth::synthesize(lines, o, 1);
    const QString path = dir.filePath(name);
    EXPECT_FALSE(audio::synth::writeRecording(path.toStdString(), s.samples, s.sampleRate,
                                              audio::synth::RecordingFormat::Wav16)
                     .failed());
    return path;
}

// Waits for the import under way to end.
std::optional<Outcome> waitForImport() {
    QElapsedTimer t;
    t.start();
    while (!outcome && t.elapsed() < 120000)
        QTest::qWait(10);
    return outcome;
}

std::int64_t count(ChannelGroup g) const {
    return form->store().storeOf(g).frameCount();
}

QTemporaryDir dir;
std::unique_ptr<Form1> form;
RecordingImport* import = nullptr;
std::optional<Outcome> outcome;
}; // namespace

std::string compact(QString s) {
    return s.remove(' ').toStdString();
}

} // namespace

TEST_F(RecordingImportTest, HeardLinesAreAppendedInOneEditAndDecoded) {
    form->Text8->setFocus();
    QTest::keyClicks(form->Text8, "as1 typed");
    const std::int64_t as2Before = count(ChannelGroup::AS2);
    const QString path = record("pass.wav", {"AS2 00 01 2A 0 0123 8F 0", "AS1 HELLO DE QZ9QZ"});
    QSignalSpy changes(form->Text8, &QPlainTextEdit::textChanged);

    ASSERT_TRUE(import->importFile(path));
    EXPECT_FALSE(import->importFile(path)); // one import at a time
    ASSERT_EQ(waitForImport(), Outcome::Appended);

    EXPECT_EQ(changes.count(), 1);
    const QStringList lines = form->Text8->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 4) << form->Text8->toPlainText().toStdString();
    EXPECT_EQ(lines[0].toStdString(), "as1 typed");
    EXPECT_EQ(compact(lines[1]), "AS200012A001238F0");
    EXPECT_EQ(compact(lines[2]), "AS1HELLODEQZ9QZ");
    EXPECT_EQ(lines[3].toStdString(), "");
    // The one change sequence decoded the new lines like any paste.
    EXPECT_EQ(count(ChannelGroup::AS2), as2Before + 1);
    EXPECT_EQ(form->Text1[3]->text().toStdString(), "3.91");
    const std::string log = compact(form->Text2->toPlainText());
    EXPECT_TRUE(log.ends_with("AS1TYPED\r\nAS1HELLODEQZ9QZ\r\n") ||
                log.ends_with("AS1TYPED\nAS1HELLODEQZ9QZ\n"))
        << log;
}

TEST_F(RecordingImportTest, UnreadableFileGivesAMessageAndChangesNothing) {
    QFile notes(dir.filePath("notes.wav"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("AS3 1 0 1 1 8C 0\r\n");
    notes.close();
    QTest::keyClicks(form->Text8, "AS3 1 0 1 1 8C 0");
    const QString before = form->Text8->toPlainText();
    const std::int64_t as3Before = count(ChannelGroup::AS3);
    QSignalSpy changes(form->Text8, &QPlainTextEdit::textChanged);

    QString shown;
    QString title;
    // The message box is modal: read it and close it from a timer while it waits.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            title = box->windowTitle();
            box->accept();
        }
    });
    closer.start(20);
    ASSERT_TRUE(import->importFile(notes.fileName()));
    ASSERT_EQ(waitForImport(), Outcome::Failed);

    EXPECT_EQ(title, "Open recording");
    EXPECT_EQ(shown, "Cannot read " + QDir::toNativeSeparators(notes.fileName()) +
                         ": not an audio file in a known format");
    EXPECT_EQ(form->Text8->toPlainText(), before);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(count(ChannelGroup::AS3), as3Before);

    outcome.reset();
    ASSERT_TRUE(import->importFile(dir.filePath("missing.flac")));
    ASSERT_EQ(waitForImport(), Outcome::Failed);
    EXPECT_TRUE(shown.endsWith("missing.flac: No such file or directory")) << shown.toStdString();
    EXPECT_EQ(changes.count(), 0);
}

// Each reason a recording cannot be read, as the message names it.
TEST_F(RecordingImportTest, EachReasonARecordingCannotBeReadIsShown) {
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start(20);
    for (const auto& c : audio::fixtures::unreadableRecordings(QDir(dir.path()))) {
        SCOPED_TRACE(c.path.toStdString());
        outcome.reset();
        shown.clear();
        ASSERT_TRUE(import->importFile(c.path));
        ASSERT_EQ(waitForImport(), Outcome::Failed);
        EXPECT_EQ(shown, "Cannot read " + QDir::toNativeSeparators(c.path) + ": " +
                             QString::fromStdString(c.reason));
    }
}

TEST_F(RecordingImportTest, CancelledImportChangesNothing) {
    audio::synth::SynthOptions o;
    o.snrDb = 10;
    std::vector<std::string> lines(12, "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0");
    const QString path = record("long.wav", lines, o);
    QSignalSpy changes(form->Text8, &QPlainTextEdit::textChanged);
    ASSERT_TRUE(import->importFile(path));
    import->cancel();
    ASSERT_EQ(waitForImport(), Outcome::Cancelled);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(form->Text8->toPlainText().isEmpty());
    EXPECT_EQ(count(ChannelGroup::AS4), 0);
}

TEST_F(RecordingImportTest, WindowClosedDuringAnImportEndsItQuietly) {
    audio::synth::SynthOptions o;
    o.snrDb = 10;
    const QString path = record("long.wav", std::vector<std::string>(12, "AS3 1 0 1 1 8C 0"), o);
    ASSERT_TRUE(import->importFile(path));
    form.reset(); // joins the worker; nothing is left to run afterwards
    QTest::qWait(50);
    EXPECT_FALSE(outcome);
}
