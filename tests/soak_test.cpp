// A long run of random edits, clicks and exports on the real window, checking after every
// step what must always hold; then the odd inputs an operator may paste.
#include "app/main_window/form1.h"
#include "decode/frame_decoder.h"
#include "panel/channel_selection.h"
#include "panel/chart_control.h"
#include "panel/table/channel_table.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace kestavo;

namespace {

// What the window must hold after a sequence of texts: the decode library's own result
// for the same texts, one pass per change.
struct Model {
    TelemetryStore store;
    QString log;
    int passes = 0;

    void pass(const QString& raw) {
        QString crlf = raw;
        crlf.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        decodePass(crlf, store, log);
        ++passes;
    }
};

class Soak : public testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        form = openMainWindow();
        ASSERT_TRUE(form);
        // Every change the window sees, the model sees too, with the same text.
        QObject::connect(form->Text8, &QPlainTextEdit::textChanged, form.get(),
                         [this] { model.pass(form->Text8->document()->toRawText()); });
    }

    std::int64_t count(ChannelGroup g) const { return form->store().storeOf(g).frameCount(); }

    void checkAgainstModel(bool fullLog) {
        for (ChannelGroup g : kAllGroups) {
            ASSERT_EQ(count(g), model.store.storeOf(g).frameCount()) << groupTag(g);
            for (int ch = firstChannel(g); ch <= lastChannel(g); ++ch)
                ASSERT_EQ(form->store().storeOf(g).valueAt(1, ch),
                          model.store.storeOf(g).valueAt(1, ch));
        }
        ASSERT_EQ(form->Text2->lineCount() - 1, model.log.count(u"\r\n"));
        if (fullLog) {
            QString expected = model.log;
            expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            ASSERT_EQ(form->Text2->toPlainText(), expected);
        }
    }

    void checkAfterEdit() {
        if (model.passes == 0)
            return;
        for (int n = 0; n < kChannelCount; ++n) {
            const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(n)];
            const double v = *model.store.storeOf(info.group).valueAt(1, n);
            ASSERT_EQ(form->Text1[n]->text(), *formatChannelValue(info.display, v)) << n;
        }
        ASSERT_TRUE(form->Option1[3]->isChecked());
        ASSERT_EQ(form->Text1[3]->palette().color(QPalette::Base), kHighlightColor);
        ASSERT_EQ(form->Frame1->title(), "Battery Volt [V]");
        const std::int64_t as2 = count(ChannelGroup::AS2);
        if (as2 <= 32767) {
            ASSERT_EQ(form->MSChart1->rowCount(), as2);
        }
    }

    void checkSelected(int n) {
        int checked = 0;
        for (QRadioButton* b : form->Option1)
            checked += b->isChecked();
        ASSERT_EQ(checked, 1);
        ASSERT_TRUE(form->Option1[n]->isChecked());
        ASSERT_EQ(form->Text1[n]->palette().color(QPalette::Base), kHighlightColor);
        const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(n)];
        ASSERT_EQ(form->Frame1->title(), chartTitle(QString(info.caption), QString(info.unit)));
    }

    std::unique_ptr<Form1> form;
    Model model;
};

const char* const kLines[] = {
    "AS2 00 01 2A 0 0123 8F 0",
    "as2 00 04 d2 1 0a1e 9b 1",
    "AS3 1 0 1 1 8C 0",
    "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0",
    "AS5 91 C8 80 7A 99 0 1F2E",
    "as1 hello world",
    "AS1 TEMP NOMINAL",
    "noise ee ee",
    "AS2 000000 0 FFFF GG 1",
    "   ",
    "AS3 1 0 1 1 8C",
};

} // namespace

TEST_F(Soak, RandomEditsClicksAndExports) {
    QTemporaryDir shots;
    form->config.imagePath = shots.path() + "/";
    std::mt19937 rng(20141105);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QString keys = "AS12345 0123456789abcdefABCDEF  ";
    constexpr int kSteps = 25000;
    int exports = 0;

    for (int step = 0; step < kSteps; ++step) {
        QPlainTextEdit* box = form->Text8;
        const int passesBefore = model.passes;
        QTextCursor c = box->textCursor();
        c.setPosition(pick(box->document()->characterCount()));
        box->setTextCursor(c);
        const int action = pick(100);
        bool edit = true;
        if (box->document()->characterCount() > 3000 || action < 4) {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
        } else if (action < 44) {
            QTest::keyClick(box, keys[pick(keys.size())].toLatin1());
        } else if (action < 50) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (action < 65) {
            QString block;
            for (int i = pick(4) + 1; i > 0; --i)
                block += QString(kLines[pick(std::size(kLines))]) + "\r\n";
            box->insertPlainText(block);
        } else if (action < 80) {
            QTest::keyClick(box, pick(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        } else {
            edit = false;
            const int n = pick(kChannelCount);
            QRadioButton* b = form->Option1[n];
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            ASSERT_NO_FATAL_FAILURE(checkSelected(n)) << "step " << step;
        }
        if (edit && model.passes > passesBefore) {
            ASSERT_NO_FATAL_FAILURE(checkAfterEdit()) << "step " << step;
        }
        ASSERT_NO_FATAL_FAILURE(checkAgainstModel(step % 1000 == 0)) << "step " << step;

        if (step % 8000 == 4000) {
            // A screenshot now and then, converted by our converter.
            QTest::mouseClick(form->Command1, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return form->Text7->text().endsWith(" converted and saved"); }, 20000))
                << form->Text7->text().toStdString();
            form->Text7->clear();
            ++exports;
        }
    }
    ASSERT_NO_FATAL_FAILURE(checkAgainstModel(true));
    EXPECT_EQ(exports, 3);
    EXPECT_GT(model.passes, kSteps / 2);
}

TEST_F(Soak, TwoHundredThousandLinesDecodeInFull) {
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QString(kLines[i % 5]) + "\r\n"; // frames of all four kinds and a text line
    form->Text8->insertPlainText(text);
    EXPECT_EQ(count(ChannelGroup::AS2), 80000);
    EXPECT_EQ(count(ChannelGroup::AS3), 40000);
    EXPECT_EQ(count(ChannelGroup::AS4), 40000);
    EXPECT_EQ(count(ChannelGroup::AS5), 32767); // its 16-bit counter stops there
    EXPECT_EQ(form->Text1[0]->text(), "298");
    // Beyond 32767 frames the chart keeps what it had; the title still names channel 3.
    EXPECT_EQ(form->Frame1->title(), "Battery Volt [V]");
    checkAgainstModel(true);
}

TEST_F(Soak, OddCharactersAreCharacters) {
    const struct {
        QString pasted;
        std::int64_t as3;
        QString logged;
    } cases[] = {
        // A NUL is a character: here the last field, which reads 0.
        {QStringLiteral("AS3 1 0 1 1 8C ") + QChar(u'\0'), 1, ""},
        // A right-to-left mark is one character too many.
        {QString::fromUtf16(u"AS3 1 0 1 1 8C\u200F 0"), 0, ""},
        // A character beyond the BMP is two code units.
        {QString::fromUtf16(u"AS3 1 0 1 1 8C \U0001D7CE"), 0, ""},
        {QString::fromUtf16(u"as1 \xD800 lone \U00010428"), 0,
         QString::fromUtf16(u"AS1 \xD800 LONE \U00010400\n")},
        {QString::fromUtf16(u"as1 \u200Fright-to-left"), 0,
         QString::fromUtf16(u"AS1 \u200FRIGHT-TO-LEFT\n")},
        {QString(20, u' '), 0, ""},
    };
    for (const auto& c : cases) {
        form.reset();
        form = openMainWindow(); // each text into a window of its own
        ASSERT_TRUE(form);
        form->Text8->insertPlainText(c.pasted);
        EXPECT_EQ(count(ChannelGroup::AS3), c.as3) << c.pasted.toStdString();
        EXPECT_EQ(form->Text2->toPlainText(), c.logged) << c.pasted.toStdString();
        EXPECT_FALSE(form->grab().isNull());
    }
}

TEST_F(Soak, VeryLongLineIsLoggedWhole) {
    const QString line = "as1 " + QString(1'000'000, u'x');
    QApplication::clipboard()->setText(line);
    form->Text8->setFocus();
    QTest::keyClick(form->Text8, Qt::Key_V, Qt::ControlModifier); // pasted, as a user does
    EXPECT_EQ(form->Text8->lineWrapMode(), QPlainTextEdit::NoWrap);
    ASSERT_EQ(form->Text2->lineCount(), 2);
    EXPECT_EQ(form->Text2->line(0), line.toUpper());
    EXPECT_FALSE(form->grab().isNull());
    // Once the long line is gone, lines wrap again.
    form->Text8->selectAll();
    QTest::keyClick(form->Text8, Qt::Key_Delete);
    EXPECT_EQ(form->Text8->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}
