// The text log's text without a window: appends from the decoder, edits at the cursor,
// selections.
#include "app/models/log_text.h"

#include <QStringList>
#include <cstdint>
#include <gtest/gtest.h>

using kestavo::LogText;
using Pos = LogText::Pos;

namespace {

LogText textOf(QStringView s) {
    LogText t;
    t.append(s);
    return t;
}

} // namespace

TEST(LogText, AppendEndsLinesAtEveryKindOfBreak) {
    LogText t;
    t.append(u"AS1 A\r\nAS1 B\r\n");
    EXPECT_EQ(t.toPlainText(), "AS1 A\nAS1 B\n");
    EXPECT_EQ(t.lineCount(), 3);
    t.append(QString::fromUtf16(u"x\ry\nz\u2029w"));
    EXPECT_EQ(t.toPlainText(), "AS1 A\nAS1 B\nx\ny\nz\nw");
    t.append(u"");
    EXPECT_EQ(t.lineCount(), 6);
}

TEST(LogText, AppendLeavesCursorAndSelectionWhereTheyAre) {
    LogText t = textOf(u"one\r\ntwo");
    t.setCursor({0, 1});
    t.setCursor({1, 2}, true);
    t.append(u"\r\nAS1 THREE\r\n");
    EXPECT_EQ(t.cursor(), (Pos{1, 2}));
    EXPECT_EQ(t.anchor(), (Pos{0, 1}));
    EXPECT_EQ(t.selectedText(), "ne\ntw");
}

TEST(LogText, CursorIsKeptInsideTheText) {
    const LogText t = textOf(u"ab\r\ncde");
    const struct {
        Pos asked;
        Pos got;
    } cases[] = {
        {{-1, -1}, {0, 0}}, {{0, 9}, {0, 2}}, {{1, 9}, {1, 3}}, {{7, 1}, {1, 1}}, {{1, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        LogText copy = t;
        copy.setCursor(c.asked);
        EXPECT_EQ(copy.cursor(), c.got) << c.asked.line << "," << c.asked.col;
        EXPECT_FALSE(copy.hasSelection());
    }
}

TEST(LogText, RemovingBackwardAndForward) {
    // Text "ab", "", "cd": each case puts the cursor at `at` and removes once.
    const struct {
        bool backward;
        Pos at;
        const char* left;
        Pos cursor;
    } cases[] = {
        {true, {0, 0}, "ab\n\ncd", {0, 0}}, // nothing before the start
        {true, {0, 2}, "a\n\ncd", {0, 1}},
        {true, {2, 0}, "ab\ncd", {1, 0}},    // joins with the empty line above
        {true, {1, 0}, "ab\ncd", {0, 2}},    // joins the empty line to the one above
        {false, {2, 2}, "ab\n\ncd", {2, 2}}, // nothing after the end
        {false, {0, 2}, "ab\ncd", {0, 2}},   // joins the next line
        {false, {0, 0}, "b\n\ncd", {0, 0}},
    };
    for (const auto& c : cases) {
        LogText t = textOf(u"ab\r\n\r\ncd");
        t.setCursor(c.at);
        if (c.backward)
            t.removeBackward();
        else
            t.removeForward();
        EXPECT_EQ(t.toPlainText(), c.left) << c.backward << " " << c.at.line << "," << c.at.col;
        EXPECT_EQ(t.cursor(), c.cursor) << c.backward << " " << c.at.line << "," << c.at.col;
    }
}

TEST(LogText, SelectionReadsTheSameWhicheverEndTheCursorIsAt) {
    LogText t = textOf(u"one\r\ntwo\r\nthree");
    t.setCursor({2, 2});
    t.setCursor({0, 1}, true);
    EXPECT_EQ(t.selectedText(), "ne\ntwo\nth");
    t.setCursor({0, 1});
    t.setCursor({2, 2}, true);
    EXPECT_EQ(t.selectedText(), "ne\ntwo\nth");
    t.selectAll();
    EXPECT_EQ(t.selectedText(), "one\ntwo\nthree");
    EXPECT_EQ(t.cursor(), (Pos{2, 5}));
    t.removeBackward(); // removes the selection only
    EXPECT_EQ(t.toPlainText(), "");
    EXPECT_EQ(t.lineCount(), 1);
    EXPECT_EQ(t.cursor(), Pos{});
}

TEST(LogText, InsertReplacesTheSelectionAndEndsAfterIt) {
    LogText t = textOf(u"one\r\ntwo\r\nthree");
    t.setCursor({0, 1});
    t.setCursor({1, 2}, true);
    t.insert(u"X\r\nY\rZ\u2029");
    EXPECT_EQ(t.toPlainText(), "oX\nY\nZ\no\nthree");
    EXPECT_EQ(t.cursor(), (Pos{3, 0}));
    EXPECT_FALSE(t.hasSelection());
    EXPECT_EQ(t.line(4), "three");
}

TEST(LogText, LongestLineGrowsWithEditsAndStartsAgainWhenCleared) {
    LogText t = textOf(u"abc\r\nAS1 LONGER LINE\r\n");
    EXPECT_EQ(t.longestLine(), 15);
    t.setCursor({0, 3});
    t.insert(u"0123456789abcdef");
    EXPECT_EQ(t.longestLine(), 19);
    t.selectAll();
    t.removeSelection();
    EXPECT_EQ(t.longestLine(), 19); // a high-water mark: removing does not lower it
    t.clear();
    EXPECT_EQ(t.longestLine(), 0);
    EXPECT_EQ(t.lineCount(), 1);
}

namespace {

// The log's text as one string with LF line ends, and a place in it as one offset.
qsizetype offsetIn(const QString& model, Pos p) {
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

TEST(LogText, RandomEditsMatchAPlainStringModel) {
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
    LogText text;
    QString model; // the text with LF line ends
    Pos anchor;
    for (int step = 0; step < 4000; ++step) {
        const int action = next(6);
        if (action == 0) {
            const QString piece = pieces[next(pieces.size())] + pieces[next(pieces.size())];
            text.append(piece);
            model += normalised(piece);
        } else {
            const bool extend = next(3) == 0;
            text.setCursor({next(text.lineCount()), next(60)}, extend);
            const Pos cur = text.cursor();
            if (!extend)
                anchor = cur;
            const qsizetype a = offsetIn(model, std::min(anchor, cur));
            const qsizetype b = offsetIn(model, std::max(anchor, cur));
            qsizetype expectedCursor = a;
            if (action <= 2) {
                const QString piece = pieces[next(pieces.size())];
                text.insert(piece);
                model.replace(a, b - a, normalised(piece));
                expectedCursor = a + normalised(piece).size();
            } else if (a != b) {
                if (action == 3)
                    text.removeBackward();
                else
                    text.removeForward();
                model.remove(a, b - a);
            } else if (action == 3) {
                text.removeBackward();
                if (a > 0) {
                    model.remove(a - 1, 1);
                    expectedCursor = a - 1;
                }
            } else {
                text.removeForward();
                if (a < model.size())
                    model.remove(a, 1);
            }
            anchor = text.cursor();
            ASSERT_EQ(offsetIn(model, text.cursor()), expectedCursor) << "step " << step;
        }
        ASSERT_EQ(text.toPlainText(), model) << "step " << step;
        ASSERT_EQ(text.lineCount(), model.count(u'\n') + 1) << "step " << step;
    }
}
