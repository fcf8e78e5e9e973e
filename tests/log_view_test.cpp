// The text log as an operator uses it: appends from the decoder, typing, selecting, editing.
#include "app/log_view.h"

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

TEST_F(LogViewTest, AppendsEndLinesAtEveryKindOfBreak) {
    view.appendText(u"AS1 A\r\nAS1 B\r\n");
    EXPECT_EQ(view.toPlainText(), "AS1 A\nAS1 B\n");
    EXPECT_EQ(view.lineCount(), 3);
    view.appendText(QString::fromUtf16(u"x\ry\nz\u2029w"));
    EXPECT_EQ(view.toPlainText(), "AS1 A\nAS1 B\nx\ny\nz\nw");
    view.appendText(u"");
    EXPECT_EQ(view.lineCount(), 6);
}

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

namespace {

// The log's text as one string with LF line ends, and a place in it as one offset.
qsizetype offsetIn(const QString& model, LogView::Pos p) {
    qsizetype offset = 0;
    for (qsizetype line = 0; line < p.line; ++line)
        offset = model.indexOf(u'\n', offset) + 1;
    return offset + p.col;
}

QString normalised(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

TEST_F(LogViewTest, RandomEditsMatchAPlainStringModel) {
    std::uint32_t state = 12345;
    auto next = [&state](qsizetype n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
    };
    const QStringList pieces = {"a",
                                "BC",
                                "\r\n",
                                "\n",
                                "\r",
                                "AS1 X\r\n",
                                " ",
                                QString(QChar(0x4E00)),
                                QString(QChar(0xE9)),
                                QString(QChar::ParagraphSeparator)};
    QString model; // the text with LF line ends
    LogView::Pos anchor;
    for (int step = 0; step < 4000; ++step) {
        const int action = next(6);
        if (action == 0) {
            const QString text = pieces[next(pieces.size())] + pieces[next(pieces.size())];
            view.appendText(text);
            model += normalised(text);
        } else {
            const bool extend = next(3) == 0;
            view.setCursorPosition({next(view.lineCount()), next(60)}, extend);
            const LogView::Pos cur = view.cursorPosition();
            if (!extend)
                anchor = cur;
            const qsizetype a = offsetIn(model, std::min(anchor, cur));
            const qsizetype b = offsetIn(model, std::max(anchor, cur));
            qsizetype expectedCursor = a;
            if (action <= 2) {
                const QString text = pieces[next(pieces.size())];
                view.insertText(text);
                model.replace(a, b - a, normalised(text));
                expectedCursor = a + normalised(text).size();
            } else if (a != b) {
                key(action == 3 ? Qt::Key_Backspace : Qt::Key_Delete);
                model.remove(a, b - a);
            } else if (action == 3) {
                key(Qt::Key_Backspace);
                if (a > 0) {
                    model.remove(a - 1, 1);
                    expectedCursor = a - 1;
                }
            } else {
                key(Qt::Key_Delete);
                if (a < model.size())
                    model.remove(a, 1);
            }
            anchor = view.cursorPosition();
            ASSERT_EQ(offsetIn(model, view.cursorPosition()), expectedCursor) << "step " << step;
        }
        ASSERT_EQ(view.toPlainText(), model) << "step " << step;
        ASSERT_EQ(view.lineCount(), model.count(u'\n') + 1) << "step " << step;
    }
}
