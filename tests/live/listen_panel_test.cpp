// The window's Listen panel and the lines it hands to the input box. The tests that need a
// sound server run under tests/live/with_pulse.sh; the others run without one.
#include "app/listen/listen_panel.h"
#include "app/main_window/heard_lines.h"
#include "audio/sound/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/live/test_server.h"
#include "tests/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using kestavo::ChannelGroup;
using kestavo::ListenPanel;

namespace {

int changesOf(QPlainTextEdit* box, const std::function<void()>& edit) {
    int changes = 0;
    const auto c = QObject::connect(box, &QPlainTextEdit::textChanged, [&] { ++changes; });
    edit();
    QObject::disconnect(c);
    return changes;
}

// Opens the Listen panel, picks the test input and clicks Start; null (with the test failed)
// when the input is not listed.
ListenPanel* listenToTestInput(kestavo::Form1& form) {
    form.showListenPanel();
    ListenPanel* panel = form.listenPanel();
    const int cwin = panel->inputs->findText("cwin");
    EXPECT_GE(cwin, 0) << "the test input is not listed";
    if (cwin < 0)
        return nullptr;
    panel->inputs->setCurrentIndex(cwin);
    QTest::mouseClick(panel->start, Qt::LeftButton);
    EXPECT_TRUE(panel->listening()) << panel->message->text().toStdString();
    return panel;
}

} // namespace

TEST(HeardLines, AppendAtTheEndAsOneEditThatDecodes) {
    auto form = openMainWindow();
    ASSERT_TRUE(form);
    struct Case {
        QString before;
        QStringList lines;
        QString after;
    };
    const Case cases[] = {
        {"", {"AS2 00 01 2A 0 0123 8F 0"}, "AS2 00 01 2A 0 0123 8F 0\n"},
        {"AS1 HELLO",
         {"AS2 00 01 2A 0 0123 8F 0", "AS1 BYE"},
         "AS1 HELLO\nAS2 00 01 2A 0 0123 8F 0\nAS1 BYE\n"},
        {"AS1 HELLO\n", {"AS2 00 01 2A 0 0123 8F 0"}, "AS1 HELLO\nAS2 00 01 2A 0 0123 8F 0\n"},
    };
    for (const Case& c : cases) {
        form->Text8->setPlainText(c.before);
        form->Text8->moveCursor(QTextCursor::Start);
        const auto frames = form->store().storeOf(ChannelGroup::AS2).frameCount();
        EXPECT_EQ(changesOf(form->Text8, [&] { kestavo::appendHeardLines(form->Text8, c.lines); }),
                  1);
        EXPECT_EQ(form->Text8->toPlainText(), c.after);
        EXPECT_EQ(form->store().storeOf(ChannelGroup::AS2).frameCount(), frames + 1);
    }
}

TEST(ListenPanel, OpensFromTheFileMenuOnceAndClosesWithTheWindow) {
    auto form = openMainWindow();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->MenuFileListen);
    EXPECT_EQ(form->MenuFileListen->text(), QStringLiteral("Listen…"));
    const auto actions = form->MnuFile->actions();
    EXPECT_LT(actions.indexOf(form->MenuFileListen), actions.indexOf(form->MenuFileExit));
    form->MenuFileListen->trigger();
    QPointer<ListenPanel> panel = form->listenPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    form->MenuFileListen->trigger();
    EXPECT_EQ(form->listenPanel(), panel.data());
    form->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 2000));
}

TEST(ListenPanelWithoutServer, SaysSoAndChangesNothing) {
    if (haveServer())
        GTEST_SKIP() << "runs without a sound server";
    auto form = openMainWindow();
    ASSERT_TRUE(form);
    form->Text8->setPlainText("AS1 KEEP");
    form->showListenPanel();
    ListenPanel* panel = form->listenPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->inputs->count(), 0);
    EXPECT_FALSE(panel->start->isEnabled());
    EXPECT_TRUE(panel->message->text().contains("No sound input"))
        << panel->message->text().toStdString();
    EXPECT_FALSE(panel->startListening());
    EXPECT_FALSE(panel->listening());
    EXPECT_EQ(form->Text8->toPlainText(), "AS1 KEEP");
}

TEST(ListenPanelWithServer, HeardLinesAppearInTheInputBoxAndDecode) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    namespace synth = kestavo::audio::synth;
    QTemporaryDir dir;
    synth::SynthOptions o;
    o.sampleRate = 48000;
    o.wpm = 28;
    o.snrDb = 10;
    o.leadSeconds = 0.5;
    const synth::Signal sent = synth::synthesize({"AS2 00 01 2A 0 0123 8F 0"}, o, 5);
    const QString wav = dir.filePath("beacon.wav");
    ASSERT_FALSE(
        kestavo::audio::synth::writeRecording(wav.toStdString(), sent.samples, sent.sampleRate,
                                              kestavo::audio::synth::RecordingFormat::Wav16)
            .failed());

    auto form = openMainWindow();
    ASSERT_TRUE(form);
    form->Text8->setPlainText("AS1 BEFORE");
    ListenPanel* panel = listenToTestInput(*form);
    ASSERT_TRUE(panel && panel->listening());
    const auto frames = form->store().storeOf(ChannelGroup::AS2).frameCount();
    QProcess player;
    player.start("paplay", {"--device=cwsink", wav});
    ASSERT_TRUE(player.waitForFinished(60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Text8->toPlainText().contains("AS2"); }, 10000))
        << form->Text8->toPlainText().toStdString();
    const QString text = form->Text8->toPlainText();
    EXPECT_TRUE(text.startsWith("AS1 BEFORE\n")) << text.toStdString();
    EXPECT_EQ(text.mid(text.indexOf("AS2")).remove(' '), "AS200012A001238F0\n");
    EXPECT_GT(form->store().storeOf(ChannelGroup::AS2).frameCount(), frames);
    panel->close();
}

// Last: it stops the server.
TEST(ListenPanelWithServer, ListsTheTestInputAndEndsWithAMessageWhenTheServerStops) {
    if (!haveServer())
        GTEST_SKIP() << "needs tests/live/with_pulse.sh";
    auto form = openMainWindow();
    ASSERT_TRUE(form);
    form->Text8->setPlainText("AS1 KEEP");
    ListenPanel* panel = listenToTestInput(*form);
    ASSERT_TRUE(panel && panel->listening());
    EXPECT_FALSE(panel->start->isEnabled());
    EXPECT_TRUE(panel->stop->isEnabled());
    EXPECT_EQ(ListenPanel::rememberedInput(), panel->inputs->currentData().toByteArray());
    QTest::qWait(300);
    ASSERT_EQ(::kill(qEnvironmentVariable("KESTAVO_PULSE_PID").toInt(), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->message->text().contains("ended"); }, 10000))
        << panel->message->text().toStdString();
    EXPECT_FALSE(panel->listening());
    EXPECT_TRUE(panel->start->isEnabled());
    EXPECT_EQ(form->Text8->toPlainText(), "AS1 KEEP");
}
