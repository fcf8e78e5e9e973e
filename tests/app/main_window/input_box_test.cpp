// The input box of the real window: marks under damaged lines with their tooltips, and the
// keys that start a new line.
#include "app/main_window/form1.h"
#include "app/main_window/input_box.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

using namespace kestavo;

namespace {

class InputBoxTest : public testing::Test {
protected:
    void SetUp() override {
        form = openMainWindow();
        ASSERT_TRUE(form);
        box = form->Text8;
        box->setFocus();
    }
    void TearDown() override { QToolTip::hideText(); }

    void type(const QString& keys) { QTest::keyClicks(box, keys); }

    // Where line n of the box is drawn, in its viewport.
    QRect lineRect(int n) const {
        const QTextCursor at(box->document()->findBlockByNumber(n));
        const QRect caret = box->cursorRect(at);
        return {0, caret.top(), box->viewport()->width(), caret.height()};
    }

    // Pixels of the mark colour's hue drawn on line n (and just below it, where a wave
    // under the last row of letters may reach).
    int markPixels(int n) const {
        const QImage shot = box->viewport()->grab().toImage();
        const QRect r = lineRect(n).adjusted(0, 0, 0, 3) & shot.rect();
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += c.red() > 120 && c.red() > c.green() + 60 && c.red() > c.blue() + 60;
            }
        return count;
    }

    // What a tooltip shows when the mouse rests on line n; empty when none shows.
    QString tooltipAt(int n) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        const QPoint at(20, lineRect(n).center().y());
        QHelpEvent help(QEvent::ToolTip, at, box->viewport()->mapToGlobal(at));
        QApplication::sendEvent(box->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    std::int64_t count(ChannelGroup g) const { return form->store().storeOf(g).frameCount(); }

    std::unique_ptr<Form1> form;
    InputBox* box = nullptr;
};

} // namespace

TEST_F(InputBoxTest, TypedDamageIsMarkedAndExplainedUntilMended) {
    type("AS2 00 01 2A 0 O123 8F 0");
    EXPECT_GT(markPixels(0), 10);
    EXPECT_EQ(tooltipAt(0), "field 3 'O123': 'O' is not a hex digit, read as 0 (probably 0)");
    // The marks leave the text and what it decodes as they were.
    EXPECT_EQ(box->toPlainText(), "AS2 00 01 2A 0 O123 8F 0");
    EXPECT_EQ(count(ChannelGroup::AS2), 1);

    // Mend the O that stands for a zero.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < 15; ++i)
        QTest::keyClick(box, Qt::Key_Right);
    QTest::keyClick(box, Qt::Key_Delete);
    type("0");
    EXPECT_EQ(box->toPlainText(), "AS2 00 01 2A 0 0123 8F 0");
    EXPECT_EQ(markPixels(0), 0);
    EXPECT_EQ(tooltipAt(0), "");
    // The mended frame is decoded whole at its last key.
    EXPECT_EQ(count(ChannelGroup::AS2), 2);
    EXPECT_EQ(form->store().storeOf(ChannelGroup::AS2).valueAt(2, 2), 291.0);
}

TEST_F(InputBoxTest, OnlyDamagedLinesAreMarkedAndMarksFollowEdits) {
    box->insertPlainText("AS3 1 0 1 1 8C 0\r\nA52 00 01 2A 0 0123 8F 0\r\nas1 hi\r\nAS4 1A 33");
    EXPECT_EQ(markPixels(0), 0);
    EXPECT_GT(markPixels(1), 10);
    EXPECT_EQ(markPixels(2), 0);
    EXPECT_GT(markPixels(3), 10);
    EXPECT_EQ(tooltipAt(0), "");
    EXPECT_EQ(tooltipAt(1), "looks like an AS2 frame, tag reads A52");
    EXPECT_EQ(tooltipAt(3), "AS4 frame has 7 of 26 characters");

    // Removing the first line moves the damaged one up; its mark goes with it.
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_GT(markPixels(0), 10);
    EXPECT_EQ(markPixels(1), 0);
    EXPECT_EQ(tooltipAt(0), "looks like an AS2 frame, tag reads A52");
}

TEST_F(InputBoxTest, NoTooltipBelowTheLastLine) {
    type("AS5 91");
    const QPoint below(20, lineRect(0).bottom() + 40);
    QHelpEvent help(QEvent::ToolTip, below, box->viewport()->mapToGlobal(below));
    QApplication::sendEvent(box->viewport(), &help);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(tooltipAt(0), "AS5 frame has 5 of 18 characters");
}

TEST_F(InputBoxTest, EveryNewLineKeyIsALineBreakForTheDecoder) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, "Return"},
        {Qt::Key_Return, Qt::ShiftModifier, "Shift+Return"},
        {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, "Shift+Enter"},
    };
    for (const auto& k : keys) {
        box->clear();
        const std::int64_t before = count(ChannelGroup::AS3);
        const qsizetype logBefore = form->Text2->lineCount();
        type("AS3 1 0 1 1 8C 0");
        QTest::keyClick(box, k.key, k.modifiers);
        type("as1 next");
        EXPECT_EQ(box->document()->blockCount(), 2) << k.name;
        EXPECT_FALSE(box->document()->toRawText().contains(QChar::LineSeparator)) << k.name;
        // The frame counts at its last key, at the new line and at each of the 8 keys after.
        EXPECT_EQ(count(ChannelGroup::AS3) - before, 1 + 1 + 8) << k.name;
        // The AS1 line after the break is logged from its third key on.
        EXPECT_EQ(form->Text2->lineCount() - logBefore, 6) << k.name;
        EXPECT_EQ(form->Text2->line(form->Text2->lineCount() - 2), "AS1 NEXT") << k.name;
    }
}

TEST_F(InputBoxTest, NoKeyLeavesALineSeparatorInTheText) {
    // Whatever a key with a modifier does on this platform, it never joins lines unseen.
    const Qt::KeyboardModifiers mods[] = {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier,
                                          Qt::ControlModifier | Qt::ShiftModifier};
    for (Qt::KeyboardModifiers m : mods)
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            box->clear();
            type("ab");
            QTest::keyClick(box, key, m);
            type("cd");
            EXPECT_FALSE(box->document()->toRawText().contains(QChar::LineSeparator))
                << int(m) << ' ' << key;
        }
}

TEST_F(InputBoxTest, PastedLineSeparatorIsALineBreak) {
    QApplication::clipboard()->setText(
        QString::fromUtf16(u"AS3 1 0 1 1 8C 0\u2028AS3 1 0 1 1 8C 1"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->document()->blockCount(), 2);
    EXPECT_EQ(count(ChannelGroup::AS3), 2);
}
