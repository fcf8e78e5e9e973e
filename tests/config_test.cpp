/*
 * Checks how the screenshot settings are read, in two layers. A table of byte strings goes through
 * parseConfigText in memory and covers the rules for lines and values. The other tests put
 * something at the path that configPath gives for a temporary folder, then call loadConfig on that
 * folder; whatever cannot be read must give the defaults.
 */
#include "app/app_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestavo;

namespace {

// An empty show means that no line made the choice. That differs from false, and comparing
// optionals keeps the two apart.
struct ConfigCase {
    const char* why;
    QByteArray text;
    const char* imagePath;
    std::optional<bool> show;
};

// Names the case in test listings.
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.why;
}

class ConfigText : public testing::TestWithParam<ConfigCase> {};

} // namespace

TEST_P(ConfigText, Reads) {
    const ConfigCase& c = GetParam();
    const AppConfig config = parseConfigText(c.text);
    EXPECT_EQ(config.imagePath, QString::fromLatin1(c.imagePath)) << c.why;
    EXPECT_EQ(config.showScreenshot, c.show) << c.why;
}

const std::optional<bool> unset;

// YES gives true in any case and with blanks around it; other values give false, even an empty
// one. YES with a tab is false because a tab is not stripped. The binary case passes its length,
// 13 characters and 3 control bytes, since a plain literal would end at the NUL. It expects unset,
// where a merely unknown value would give false.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigText,
    testing::Values(
        ConfigCase{"empty file", "", "", unset},
        ConfigCase{"spaces around = removed, case kept", "image_path = /home/op/Shots/\r\n",
                   "/home/op/Shots/", unset},
        ConfigCase{"first = divides", "IMAGE_PATH=/a=b/", "/a=b/", unset},
        ConfigCase{"empty value", "IMAGE_PATH=", "", unset},
        ConfigCase{"yes in any case", "SCREENSHOT=yes", "", true},
        ConfigCase{"YES with spaces", "screenshot = YES ", "", true},
        ConfigCase{"Yes", "Screenshot=Yes", "", true},
        ConfigCase{"NO hides", "SCREENSHOT=NO", "", false},
        ConfigCase{"Y hides", "SCREENSHOT=Y", "", false},
        ConfigCase{"TRUE hides", "SCREENSHOT=TRUE", "", false},
        ConfigCase{"empty hides", "SCREENSHOT=", "", false},
        ConfigCase{"tab stays in the value", "SCREENSHOT=YES\t", "", false},
        ConfigCase{"last line wins", "SCREENSHOT=NO\r\nSCREENSHOT=YES\r\n", "", true},
        ConfigCase{"later path wins", "IMAGE_PATH=/a/\r\nIMAGE_PATH=/b/", "/b/", unset},
        ConfigCase{"comment", "#IMAGE_PATH=/x/\r\nSCREENSHOT=NO", "", false},
        ConfigCase{"blank before # is no comment", "  #IMAGE_PATH=/x/", "", unset},
        ConfigCase{"no = keeps earlier lines", "SCREENSHOT=NO\r\nSCREENSHOT\r\n", "", false},
        ConfigCase{"line of blanks", "   \r\n\r\nIMAGE_PATH=/p/", "/p/", unset},
        ConfigCase{"tab before = is part of the key", "IMAGE_PATH\t=/x/", "", unset},
        ConfigCase{"other keys ignored", "LANGUAGE = EN\r\nIMAGE_PATH=/p/", "/p/", unset},
        ConfigCase{"CR-only lines", "IMAGE_PATH=/p/\rSCREENSHOT=NO\r", "/p/", false},
        ConfigCase{"LF-only lines", "#settings\nIMAGE_PATH = /p/\nSCREENSHOT=no\n", "/p/", false},
        ConfigCase{"byte-order mark hides the first key",
                   "\xEF\xBB\xBFSCREENSHOT=NO\r\nIMAGE_PATH=/p/", "/p/", unset},
        ConfigCase{"Latin-1 path", "IMAGE_PATH=/home/op/\xE9t\xE9/", "/home/op/\xE9t\xE9/", unset},
        ConfigCase{"binary file", QByteArray("SCREENSHOT=NO\0\x01\x02", 16), "", unset}));

TEST(ConfigFile, PathIsFolderSeparatorName) {
    EXPECT_EQ(configPath("/opt/kestavo/bin"), "/opt/kestavo/bin/conf.ini");
    EXPECT_EQ(configPath("/"), "//conf.ini");
}

TEST(ConfigFile, MissingFolderOrOversizedFileGivesDefaults) {
    QTemporaryDir dir;
    const AppConfig missing = loadConfig(dir.filePath("nowhere"));
    EXPECT_TRUE(missing.imagePath.isEmpty());
    // EXPECT_FALSE on an optional asks whether it holds a value, so a stored false, as
    // SCREENSHOT=NO gives, would fail here.
    EXPECT_FALSE(missing.showScreenshot);

    QFile big(configPath(dir.path()));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("SCREENSHOT=NO\r\n");
    // The padding starts with # and would pass as a comment, so only the size can discard the
    // valid first line.
    big.write(QByteArray(kMaxConfigSize, '#'));
    big.close();
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);
}

TEST(ConfigFile, FolderNamedConfIniGivesDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("conf.ini"));
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);
}

TEST(ConfigFile, PipeOrHugeFileGivesDefaultsAtOnce) {
    QTemporaryDir dir;
    const QByteArray path = configPath(dir.path()).toLocal8Bit();
    // Opening a pipe for reading normally waits for a writer, so a loader that simply opened the
    // path would hang here.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); // nobody will ever write to it
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);

    QTemporaryDir other;
    QFile huge(configPath(other.path()));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("SCREENSHOT=NO\r\n");
    // The setting stays in the first 15 bytes, so a loader that read just the start would find it
    // and fail.
    ASSERT_TRUE(huge.resize(100 * 1024 * 1024)); // 100 MB, most of it a hole
    huge.close();
    EXPECT_FALSE(loadConfig(other.path()).showScreenshot);
}

TEST(ConfigFile, UnreadableFileGivesDefaults) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    QFile f(configPath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SCREENSHOT=NO\r\n");
    f.close();
    // Comes last, as the file had to be written first.
    ASSERT_TRUE(f.setPermissions(QFile::WriteOwner));
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);
}

TEST(ConfigFile, ReadsTheFile) {
    QTemporaryDir dir;
    QFile f(configPath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#screenshot settings\r\n\r\nimage_path = /data/Beacon/\r\nScreenshot = yes\r\n"
            "LANGUAGE = EN\r\n");
    f.close();
    const AppConfig c = loadConfig(dir.path());
    EXPECT_EQ(c.imagePath, "/data/Beacon/");
    // Needs a value that is present and true; EXPECT_TRUE would also accept a stored false.
    EXPECT_EQ(c.showScreenshot, true);
}
