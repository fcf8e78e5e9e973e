// The screenshot button end to end, with our converter, on the real window.
#include "app/main_window/form1.h"
#include "app/main_window/screenshot_export.h"
#include "tests/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace kestavo;

namespace {

// What a message box showed before it was closed; `seen` stays false if none came up, which tells
// that case from a box with empty texts.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = openMainWindow(dir.path());
        ASSERT_TRUE(form);
        form->Text8->insertPlainText("AS2 00 01 2A 0 0123 8F 0\r\nas1 hello\r\n");
    }

    // The name holds the day but no time of day, so two screenshots on one day with the same
    // prefix share one path.
    QString bmpIn(const QString& imagePath) const {
        return bmpPathFor(imagePath, QDate::currentDate());
    }

    // Clicks the button; a message box that comes up is read and closed, as a user would.
    SeenBox clickAndDismiss() {
        SeenBox box;
        // A modal box keeps the click from returning, so it has to be read and closed by a timer
        // that runs in the box's own event loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&box] {
            if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box = {m->windowTitle(), m->text(), m->icon(), true};
                m->close();
            }
        });
        poll.start(20);
        QTest::mouseClick(form->Command1, Qt::LeftButton);
        // Keeps the timer running after the click, for a box that comes up only later.
        QTest::qWait(300);
        return box;
    }

    // Lets events run until the status ends as asked, for at most 20 s; false means the time ran
    // out. Only the ending is compared, as the path stands before it.
    bool waitForStatus(const QString& ending) {
        return QTest::qWaitFor([&] { return form->Text7->text().endsWith(ending); }, 20000);
    }

    // Declared before the window, so it is destroyed after it: the folder outlives a conversion
    // that the closing window still has to finish.
    QTemporaryDir dir;
    std::unique_ptr<Form1> form;
};

void expectConvertedPng(const QString& png) {
    QImageReader reader(png);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << png.toStdString();
    EXPECT_EQ(QImageReader::imageFormat(png), "png");
    // The converter's crop of 700 by 584, smaller than the window's picture of 705 by 704, so an
    // uncropped image fails here.
    EXPECT_EQ(image.size(), QSize(700, 584));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_LE(image.colorCount(), 256);
    // The background colour 240, 240, 240 has to be in the palette as a fully transparent entry;
    // the colour alone, still opaque, is not enough.
    bool transparent = false;
    for (QRgb c : image.colorTable())
        transparent |= qAlpha(c) == 0 && qRed(c) == 240 && qGreen(c) == 240 && qBlue(c) == 240;
    EXPECT_TRUE(transparent);
}

} // namespace

TEST_F(ExportTest, SavesConvertsAndReports) {
    form->config.imagePath = dir.path() + "/";
    const QString bmp = bmpIn(form->config.imagePath);
    const QString png = pngPathFor(bmp);
    const SeenBox box = clickAndDismiss();
    EXPECT_FALSE(box.seen) << box.text.toStdString();
    ASSERT_TRUE(waitForStatus(" converted and saved")) << form->Text7->text().toStdString();
    EXPECT_EQ(form->Text7->text(), png + " converted and saved");
    // The BMP is only a step on the way and has to be gone once the PNG is reported.
    EXPECT_FALSE(QFile::exists(bmp));
    expectConvertedPng(png);
}

TEST_F(ExportTest, TwoQuickClicksEachSaveTheirPictureAndReportTruly) {
    form->config.imagePath = dir.path() + "/";
    const QString bmp = bmpIn(form->config.imagePath);
    const QString png = pngPathFor(bmp);
    QStringList statuses;
    // The window's own hook is kept and called from the new one, so each status is recorded and
    // still reaches Text7.
    const auto show = form->exportHooks.setStatus;
    form->exportHooks.setStatus = [&statuses, show](const QString& text) {
        statuses << text;
        show(text);
    };
    bool messageShown = false;
    // Takes the place of the message box, which would otherwise stop the test in a modal loop.
    form->exportHooks.message = [&messageShown](const QString&, const QString&, bool) {
        messageShown = true;
    };
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    QTest::qWait(10);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() >= 4; }, 20000))
        << statuses.join(" | ").toStdString();
    // The wait above ends at the fourth status; this pause would bring a surplus fifth to light.
    QTest::qWait(100);
    const QString saved = bmp + " saved";
    const QString converted = png + " converted and saved";
    // Both clicks use the same BMP and PNG paths, so the second picture may be saved only after
    // the first is converted. Two "saved" in a row would mean that one overwrote the other.
    EXPECT_EQ(statuses, QStringList({saved, converted, saved, converted}))
        << statuses.join(" | ").toStdString();
    EXPECT_FALSE(messageShown);
    EXPECT_FALSE(QFile::exists(bmp));
    expectConvertedPng(png);
}

TEST_F(ExportTest, ClosingWhileConvertingLeavesAWholePng) {
    form->config.imagePath = dir.path() + "/";
    const QString png = pngPathFor(bmpIn(form->config.imagePath));
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    form.reset(); // the window goes at once, the converter still at work
    // Checked with no waiting, so destroying the window must not return before the converter has
    // written the whole file.
    expectConvertedPng(png);
}

TEST_F(ExportTest, PathWithBlanksAndShellCharactersReachesTheConverterWhole) {
    const QString folder = dir.filePath("my shots $(touch pwned); 'q'");
    ASSERT_TRUE(QDir().mkpath(folder));
    form->config.imagePath = folder + "/";
    const QString png = pngPathFor(bmpIn(form->config.imagePath));
    clickAndDismiss();
    ASSERT_TRUE(waitForStatus(" converted and saved")) << form->Text7->text().toStdString();
    expectConvertedPng(png);
    // A shell would have run the touch in the current folder. The count below finds any stray file
    // beside the one folder made here.
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
}

TEST_F(ExportTest, MissingConverterShowsTheMessageAndKeepsTheBmp) {
    form->config.imagePath = dir.path() + "/";
    // An empty path stands for a converter that was not found. The picture is saved before that
    // matters, so status and BMP remain.
    form->exportHooks.locateConverter = [] { return QString(); };
    const QString bmp = bmpIn(form->config.imagePath);
    const SeenBox box = clickAndDismiss();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "nconvert.exe not found");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(form->Text7->text(), bmp + " saved");
    EXPECT_TRUE(QFile::exists(bmp));
    EXPECT_EQ(QImageReader::imageFormat(bmp), "bmp");
    const QImage saved(bmp);
    EXPECT_EQ(saved.size(), QSize(705, 704));
    EXPECT_EQ(saved.depth(), 32); // read back from 24-bit
    QFile raw(bmp);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Byte 28 is the low byte of the bit depth: 14 bytes of file header, then 14 into the info
    // header.
    EXPECT_EQ(raw.read(30).at(28), 24); // bits per pixel in the BMP header
}

TEST_F(ExportTest, ConverterThatCannotStartShowsTheMessage) {
    form->config.imagePath = dir.path() + "/";
    // Here a path is found but no program can be started from it, which has to end in the same
    // message as no path at all.
    form->exportHooks.locateConverter = [this] { return dir.filePath("not-a-program"); };
    const SeenBox box = clickAndDismiss();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text, "nconvert.exe not found");
    EXPECT_TRUE(QFile::exists(bmpIn(form->config.imagePath)));
}

TEST_F(ExportTest, FailedConversionIsNotReportedAsSuccess) {
    form->config.imagePath = dir.path() + "/";
    // This program starts properly and then exits with a failure, so a successful start must not
    // be taken for a successful conversion. The BMP stays as the only copy of the picture.
    form->exportHooks.locateConverter = [] { return QStringLiteral("/bin/false"); };
    const QString bmp = bmpIn(form->config.imagePath);
    clickAndDismiss();
    ASSERT_TRUE(waitForStatus("failed"));
    EXPECT_FALSE(form->Text7->text().contains("converted and saved"));
    EXPECT_TRUE(QFile::exists(bmp));
}

TEST_F(ExportTest, UnwritableFolderShowsWhyAndStartsNothing) {
    form->config.imagePath = dir.filePath("no such folder") + "/";
    const SeenBox box = clickAndDismiss();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.contains(bmpIn(form->config.imagePath))) << box.text.toStdString();
    // Not even " saved" may appear, as the picture never reached the disk.
    EXPECT_TRUE(form->Text7->text().isEmpty());
}

TEST_F(ExportTest, ReadOnlyPlaceWritesNothingAndReportsNoSuccess) {
    // The prefix has no closing slash, so the file would be /proc/kestavo-kestavo_ and the date.
    // /proc takes no new files even from root, so this fails whoever runs the test.
    form->config.imagePath = "/proc/kestavo-";
    const SeenBox box = clickAndDismiss();
    ASSERT_TRUE(box.seen);
    EXPECT_TRUE(box.text.contains("/proc/kestavo-kestavo_")) << box.text.toStdString();
    EXPECT_TRUE(form->Text7->text().isEmpty());
}

TEST_F(ExportTest, LeadingDashNamesAFileNotAnOption) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Gives a relative name beginning with -D, which is also one of the converter's options. The
    // current folder is moved to the temporary one so that the file lands there.
    form->config.imagePath = "-D";
    const QString png = pngPathFor(bmpIn(form->config.imagePath));
    clickAndDismiss();
    const bool converted = waitForStatus(" converted and saved");
    // Put back before the checks, so a failed one cannot leave later tests in a folder about to be
    // deleted.
    QDir::setCurrent(before);
    ASSERT_TRUE(converted) << form->Text7->text().toStdString();
    EXPECT_EQ(form->Text7->text(), png + " converted and saved");
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{png});
}

TEST_F(ExportTest, HiddenByTheSettingsFile) {
    QFile conf(dir.filePath("conf.ini"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("screenshot = no\n");
    // Closing writes the buffered text out, so the window opened next finds the setting in the
    // file.
    conf.close();
    form.reset(); // one main window at a time, as in the program
    form = openMainWindow(dir.path());
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->Command1->isVisible());
}
