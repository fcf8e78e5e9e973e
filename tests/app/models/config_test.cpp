/*
 * Checks how settings text becomes an AppConfig, how a settings file is loaded, and which folder
 * it is taken from. The table rows hand raw bytes to parseConfigText(), because choosing the
 * encoding is part of what is tested. The file tests put real files, a folder or a pipe at
 * configPath() and call loadConfig(), which must fall back to defaults when it cannot read them.
 * The folder tests change environment variables through ScopedEnv, which has to stay alive until
 * the calls that depend on it are done.
 */
#include "app/models/app_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestavo;

namespace {

// One row for parseConfigText(). The text is a QByteArray so that it can hold NUL bytes and bytes
// that are not UTF-8. show has three states: empty when no line sets the option, otherwise the
// choice read.
struct ConfigCase {
    const char* why;
    QByteArray text;
    const char* imagePath;
    std::optional<bool> show;
};

// The whole literal, NUL bytes included.
template <std::size_t N> QByteArray withNul(const char (&text)[N]) {
    // N counts the NUL that ends the literal, so one is taken off. Building the array from a plain
    // pointer would stop at the first NUL inside the text.
    return QByteArray(text, N - 1);
}

// Names the case in test listings.
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.why;
}

// Both tables below, Lines and Encodings, run through the one TEST_P of this fixture.
class ConfigText : public testing::TestWithParam<ConfigCase> {};

} // namespace

// Text that is valid UTF-8 throughout is read as such, otherwise all of it is read as Latin-1. The
// bytes C3 A1 thus give one letter, U+00E1, in a clean UTF-8 file, but the two characters U+00C3
// U+00A1 once a lone E9 stands anywhere in the file, even in a comment.
TEST_P(ConfigText, Reads) {
    const ConfigCase& c = GetParam();
    const AppConfig config = parseConfigText(c.text);
    // Expected paths are written in UTF-8.
    EXPECT_EQ(config.imagePath, QString::fromUtf8(c.imagePath)) << c.why;
    // Compares optionals, so an unset option does not pass for a false one.
    EXPECT_EQ(config.showScreenshot, c.show) << c.why;
}

const std::optional<bool> unset;

// Only yes, in any case and with spaces trimmed, gives true; other values, even an empty one, give
// false. Tabs are not trimmed, so "YES\t" gives false and a tab before = makes a different key. A
// later valid line replaces an earlier one, while a line without = changes nothing.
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
        ConfigCase{"Latin-1 path", "IMAGE_PATH=/home/op/\xE9t\xE9/", "/home/op/\u00E9t\u00E9/",
                   unset}));

// A settings file written by a Linux editor is UTF-8; one from an older 8-bit editor is not.
// The whole file is read one way or the other.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ConfigText,
    testing::Values(
        ConfigCase{"UTF-8 Latin letters", "IMAGE_PATH = /home/op/Im\xC3\xA1genes/\n",
                   "/home/op/Im\u00E1genes/", unset},
        ConfigCase{"UTF-8 Cyrillic letters",
                   "IMAGE_PATH=/home/op/\xD0\x98\xD0\xB7\xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB6"
                   "\xD0\xB5\xD0\xBD\xD0\xB8\xD1\x8F/",
                   "/home/op/\u0418\u0437\u043E\u0431\u0440\u0430\u0436\u0435\u043D\u0438\u044F/",
                   unset},
        ConfigCase{"UTF-8 four-byte letter", "IMAGE_PATH=/s/\xF0\x9F\x93\xB7/", "/s/\U0001F4F7/",
                   unset},
        ConfigCase{"UTF-8 byte-order mark dropped",
                   "\xEF\xBB\xBFSCREENSHOT=NO\r\nIMAGE_PATH=/\xC3\xA9t\xC3\xA9/", "/\u00E9t\u00E9/",
                   false},
        ConfigCase{"byte-order mark alone", "\xEF\xBB\xBF", "", unset},
        ConfigCase{"only the leading mark is dropped",
                   "\xEF\xBB\xBF\xEF\xBB\xBFSCREENSHOT=NO\r\n"
                   "IMAGE_PATH=/p/",
                   "/p/", unset},
        ConfigCase{"mark before 8-bit text stays in front of the first key",
                   "\xEF\xBB\xBFSCREENSHOT=NO\r\nIMAGE_PATH=/\xE9t\xE9/", "/\u00E9t\u00E9/", unset},
        ConfigCase{"one 8-bit line makes the whole file 8-bit",
                   "IMAGE_PATH=/Im\xC3\xA1genes/\r\n#caf\xE9\r\n", "/Im\u00C3\u00A1genes/", unset},
        ConfigCase{"sequence cut off at the end", "IMAGE_PATH=/a\xC3", "/a\u00C3", unset},
        ConfigCase{"overlong slash", "IMAGE_PATH=/a\xC0\xAF", "/a\u00C0\u00AF", unset},
        ConfigCase{"encoded surrogate", "IMAGE_PATH=/\xED\xA0\x80", "/\u00ED\u00A0\u0080", unset},
        ConfigCase{"NUL skips only its line",
                   withNul("SCREENSHOT=NO\r\nIMAGE_PATH=/x\0y/\r\nIMAGE_PATH=/p/"), "/p/", false},
        ConfigCase{"NUL line does not undo an earlier one",
                   withNul("IMAGE_PATH=/p/\r\nIMAGE_PATH=/q/\0\r\nSCREENSHOT=NO"), "/p/", false},
        ConfigCase{"NUL in an 8-bit file", withNul("\0\xFF\nIMAGE_PATH=/\xE9/"), "/\u00E9/", unset},
        ConfigCase{"NUL line ended by a lone CR", withNul("SCREENSHOT=NO\0\rSCREENSHOT=YES"), "",
                   true}));

// The separator is added even after a folder that ends in one, hence the double slash for the
// root.
TEST(ConfigFile, PathIsFolderSeparatorName) {
    EXPECT_EQ(configPath("/opt/kestavo/bin"), "/opt/kestavo/bin/conf.ini");
    EXPECT_EQ(configPath("/"), "//conf.ini");
}

TEST(ConfigFile, MissingFolderOrOversizedFileGivesDefaults) {
    QTemporaryDir dir;
    const AppConfig missing = loadConfig(dir.filePath("nowhere"));
    EXPECT_TRUE(missing.imagePath.isEmpty());
    // This tests whether the optional holds a value, not which one. A SCREENSHOT=NO that was read
    // would hold false and still fail the check, which is why the tests below write that line into
    // files that must not be read.
    EXPECT_FALSE(missing.showScreenshot);

    QFile big(configPath(dir.path()));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("SCREENSHOT=NO\r\n");
    // With the 15 bytes before it the file exceeds kMaxConfigSize by 15. The valid first line
    // shows that an oversized file is refused whole, not cut at the limit.
    big.write(QByteArray(kMaxConfigSize, '#'));
    big.close();
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);
}

TEST(ConfigFile, FolderNamedConfIniGivesDefaults) {
    QTemporaryDir dir;
    // The name exists but belongs to a folder, so a check for existence alone would not be enough.
    ASSERT_TRUE(QDir(dir.path()).mkdir("conf.ini"));
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);
}

TEST(ConfigFile, PipeOrHugeFileGivesDefaultsAtOnce) {
    QTemporaryDir dir;
    const QByteArray path = configPath(dir.path()).toLocal8Bit();
    // A plain open for reading would wait here for a writer, and the test would never end.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); // nobody will ever write to it
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);

    QTemporaryDir other;
    QFile huge(configPath(other.path()));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("SCREENSHOT=NO\r\n");
    // resize() extends the file without writing the bytes, so the test stays quick while the size
    // seen by the loader is real.
    ASSERT_TRUE(huge.resize(100 * 1024 * 1024)); // 100 MB, most of it a hole
    huge.close();
    EXPECT_FALSE(loadConfig(other.path()).showScreenshot);
}

TEST(ConfigFile, UnreadableFileGivesDefaults) {
    // Permission bits do not stop root from reading, so the case cannot be set up under that user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    QTemporaryDir dir;
    QFile f(configPath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SCREENSHOT=NO\r\n");
    f.close();
    // Taken away only after the text is written; the owner keeps write permission but can no
    // longer read.
    ASSERT_TRUE(f.setPermissions(QFile::WriteOwner));
    EXPECT_FALSE(loadConfig(dir.path()).showScreenshot);
}

// The whole path from disk to AppConfig: comment, blank line, keys in mixed case, spaces around =
// and a key that is not used.
TEST(ConfigFile, ReadsTheFile) {
    QTemporaryDir dir;
    QFile f(configPath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#screenshot settings\r\n\r\nimage_path = /data/Beacon/\r\nScreenshot = yes\r\n"
            "LANGUAGE = EN\r\n");
    f.close();
    const AppConfig c = loadConfig(dir.path());
    EXPECT_EQ(c.imagePath, "/data/Beacon/");
    EXPECT_EQ(c.showScreenshot, true);
}

namespace {

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        // A null array asks for the variable to be removed; an empty but non-null one sets it to
        // an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // had_ keeps a variable that was unset apart from one that was set but empty.
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(ConfigFolder, BesideTheExecutableWhenAFileStandsThere) {
    QTemporaryDir exe;
    QTemporaryDir xdg;
    const ScopedEnv env("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
    // No file stands beside the executable yet, so the user's folder is chosen, although it has
    // not been created either.
    EXPECT_EQ(configFolder(exe.path()), xdg.path() + "/kestavo_cw");

    QFile f(configPath(exe.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening for writing has already created the file, and nothing is written to it.
    f.close();
    EXPECT_EQ(configFolder(exe.path()), exe.path()); // even an empty one
}

TEST(ConfigFolder, UserFolderFollowsXdgConfigHomeElseHome) {
    QTemporaryDir home;
    const ScopedEnv homeEnv("HOME", home.path().toLocal8Bit());
    {
        // The inner block ends this override before the next one begins, so the two do not
        // overlap.
        const ScopedEnv xdg("XDG_CONFIG_HOME", QByteArray());
        EXPECT_EQ(userConfigFolder(), home.path() + "/.config/kestavo_cw");
    }
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/op/conf");
    EXPECT_EQ(userConfigFolder(), "/srv/op/conf/kestavo_cw");
    // A folder that does not exist holds no settings file, so the choice falls to the user's
    // folder.
    EXPECT_EQ(configFolder(home.filePath("no-such-folder")), "/srv/op/conf/kestavo_cw");
}

TEST(ConfigFolder, UserFileIsReadLikeTheOneBesideTheExecutable) {
    QTemporaryDir exe;
    QTemporaryDir xdg;
    const ScopedEnv env("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
    // QFile does not create missing folders, so this one must exist before the file is opened.
    ASSERT_TRUE(QDir(xdg.path()).mkpath("kestavo_cw"));
    QFile f(configPath(xdg.filePath("kestavo_cw")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("IMAGE_PATH = /home/op/Im\xC3\xA1genes/\nSCREENSHOT = no\n");
    f.close();
    // The executable's folder is empty, so configFolder() leads to the user's file, and its UTF-8
    // path must be decoded as in the table above.
    const AppConfig c = loadConfig(configFolder(exe.path()));
    EXPECT_EQ(c.imagePath, QString::fromUtf8("/home/op/Im\u00E1genes/"));
    EXPECT_EQ(c.showScreenshot, false);
}
