// The About dialog and the program's ending, on the real windows.
#include "app/main_window/form1.h"
#include "app/main_window/info_dialog.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace kestavo;

namespace {

int openInfoDialogs() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += dynamic_cast<Info*>(w) != nullptr && w->isVisible();
    return n;
}

class InfoTest : public testing::Test {
protected:
    void SetUp() override {
        form = openMainWindow();
        ASSERT_TRUE(form);
    }

    // Runs the event loop until the program would end; false if it did not end in time.
    bool runUntilQuit() {
        bool timedOut = false;
        QTimer::singleShot(5000, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QCoreApplication::exec();
        return !timedOut;
    }

    std::unique_ptr<Form1> form;
};

} // namespace

TEST(InfoDialog, VersionLineHasFourBlanks) {
    EXPECT_EQ(versionLine(), "Version " KESTAVO_VERSION "    (11 March 2014)");
}

TEST_F(InfoTest, OpeningTwiceLeavesOneDialog) {
    form->MnuInfo->trigger();
    Info* first = form->info();
    ASSERT_NE(first, nullptr);
    form->MnuInfo->trigger();
    EXPECT_EQ(form->info(), first);
    EXPECT_EQ(openInfoDialogs(), 1);
    EXPECT_EQ(first->Label2->text(), versionLine());
    EXPECT_EQ(first->Label1->text(), "MIRELL-1 KESTAVO CW Telemetry Decoder");
    EXPECT_EQ(first->Label8->text(), "QZ9QZ");
    EXPECT_EQ(first->Label2->parentWidget(), first->Frame1);
    EXPECT_EQ(first->Image1->pixmap().size(), QSize(250, 250));
    EXPECT_EQ(first->Image1->geometry(), QRect(248, 16, 250, 250));
    EXPECT_EQ(first->windowTitle(), "Info");
    EXPECT_EQ(first->parentWidget(), nullptr);
    first->close();
}

TEST_F(InfoTest, ChoosingInfoBringsAMinimisedDialogBack) {
    form->MnuInfo->trigger();
    Info* dialog = form->info();
    ASSERT_NE(dialog, nullptr);
    dialog->showMinimized();
    ASSERT_TRUE(dialog->isMinimized());
    form->MnuInfo->trigger();
    EXPECT_EQ(form->info(), dialog);
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));

    // One that was maximised before comes back maximised.
    dialog->showMaximized();
    dialog->setWindowState(dialog->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(dialog->isMinimized());
    form->MnuInfo->trigger();
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_TRUE(dialog->isMaximized());
    dialog->close();
}

TEST_F(InfoTest, ClosingAndReopeningLoadsItAfresh) {
    form->showInfo();
    QPointer<Info> first = form->info();
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    form->showInfo();
    ASSERT_NE(form->info(), nullptr);
    EXPECT_EQ(form->info()->Label2->text(), versionLine());
    form->info()->close();
}

TEST_F(InfoTest, ProgramRunsOnWhileTheDialogIsOpen) {
    bool ranAfterMainWindowClosed = false;
    QTimer::singleShot(0, [&] {
        form->showInfo();
        form->close();
    });
    QTimer::singleShot(300, [&] {
        ranAfterMainWindowClosed = true;
        EXPECT_TRUE(form->info() && form->info()->isVisible());
        form->info()->close();
    });
    EXPECT_TRUE(runUntilQuit());
    EXPECT_TRUE(ranAfterMainWindowClosed);
}

TEST_F(InfoTest, ExitEndsTheProgramWithTheDialog) {
    QTimer::singleShot(0, [&] {
        form->showInfo();
        form->MenuFileExit->trigger();
    });
    EXPECT_TRUE(runUntilQuit());
    EXPECT_FALSE(form->info() && form->info()->isVisible());
    EXPECT_FALSE(form->isVisible());
}
