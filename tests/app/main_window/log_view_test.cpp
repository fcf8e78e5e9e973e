// The text log's view as an operator uses it: keys, mouse, scrolling, the clipboard.
#include "app/main_window/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using kestavo::LogView;

namespace {

class LogViewTest : public testing::Test {
protected:
    void SetUp() override {
        view.resize(200, 100);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
    }
    void keys(const QString& text) { QTest::keyClicks(&view, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(&view, k, m); }

    LogView view;
};

} // namespace

TEST_F(LogViewTest, AppendingLeavesCursorAndViewWhereTheyAre) {
    for (int i = 0; i < 100; ++i)
        view.appendText(u"AS1 LINE\r\n");
    EXPECT_EQ(view.cursorPosition(), LogView::Pos{});
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 90);
}

TEST_F(LogViewTest, TypingAndLineEditing) {
    keys("ab");
    key(Qt::Key_Return);
    keys("cd");
    EXPECT_EQ(view.toPlainText(), "ab\ncd");
    key(Qt::Key_Home);
    key(Qt::Key_Backspace); // joins the lines
    EXPECT_EQ(view.toPlainText(), "abcd");
    EXPECT_EQ(view.cursorPosition(), (LogView::Pos{0, 2}));
    key(Qt::Key_Delete);
    EXPECT_EQ(view.toPlainText(), "abd");
    key(Qt::Key_End);
    key(Qt::Key_Delete); // nothing after the end
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Backspace); // nothing before the start
    EXPECT_EQ(view.toPlainText(), "abd");
}

TEST_F(LogViewTest, SelectionReplaceCopyAndPaste) {
    view.appendText(u"one\r\ntwo\r\nthree");
    view.setCursorPosition({0, 1});
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), "ne\ntw");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ne\ntw");
    keys("X");
    EXPECT_EQ(view.toPlainText(), "oXo\nthree");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.toPlainText(), "oXne\ntwo\nthree");
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(view.toPlainText(), "");
    EXPECT_EQ(view.lineCount(), 1);
}

TEST_F(LogViewTest, ClickPlacesTheCursor) {
    view.appendText(u"AS1 FIRST\r\nAS1 SECOND\r\n");
    const int lh = view.fontMetrics().height();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(1, lh + lh / 2));
    EXPECT_EQ(view.cursorPosition(), (LogView::Pos{1, 0}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(190, 5));
    EXPECT_EQ(view.cursorPosition().line, 0);
    EXPECT_GT(view.cursorPosition().col, 4);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, 95));
    EXPECT_EQ(view.cursorPosition().line, 2); // below the text: its last line
}

TEST_F(LogViewTest, HugeLineIsDrawnWithoutShapingItWhole) {
    view.appendText(QString(5000000, u'W') + QStringLiteral("\r\n"));
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    view.setCursorPosition({0, 4'000'000});
    EXPECT_EQ(view.cursorPosition(), (LogView::Pos{0, 4'000'000}));
    EXPECT_GT(view.horizontalScrollBar()->value(), 0);
}

TEST_F(LogViewTest, CutTakesTheSelectionToTheClipboard) {
    view.appendText(u"AS1 ONE\r\nAS1 TWO");
    view.setCursorPosition({0, 4});
    key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ONE\nAS1 TWO");
    EXPECT_EQ(view.toPlainText(), "AS1 ");
    EXPECT_EQ(view.cursorPosition(), (LogView::Pos{0, 4}));
}

TEST_F(LogViewTest, ReplacingTheWholeTextScrollsToItsTop) {
    const struct {
        const char16_t* replacement;
        const char* plain;
    } cases[] = {{u"AS1 A\r\nAS1 B", "AS1 A\nAS1 B"}, {u"", ""}};
    for (const auto& c : cases) {
        view.setPlainText(QStringLiteral("AS1 LINE\r\n").repeated(100));
        view.setCursorPosition({100, 0});
        ASSERT_GT(view.verticalScrollBar()->value(), 0);
        view.setPlainText(QStringView(c.replacement));
        EXPECT_EQ(view.toPlainText(), c.plain);
        EXPECT_EQ(view.cursorPosition(), LogView::Pos{});
        EXPECT_EQ(view.verticalScrollBar()->value(), 0);
        // No room is left to scroll into, after an empty text too.
        EXPECT_EQ(view.verticalScrollBar()->maximum(), 0) << c.plain;
    }
}
