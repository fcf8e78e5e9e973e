// Where the screenshot's converter is found: beside the program, in its libexec folder, or
// on the search path, in that order.
#include "app/models/converter_lookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavo;

namespace {

enum Place : unsigned { Beside = 1, Libexec = 2, OnPath = 4 };

struct LookupCase {
    const char* why;
    unsigned present;     // places that hold an executable nconvert
    unsigned notProgram;  // places that hold an nconvert that is not an executable file
    const char* expected; // relative to the tree's root, "" for none
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.why;
}

// A tree as an installed program has it: root/bin (the program's folder),
// root/libexec/kestavo_cw, and root/path standing for the search path.
class ConverterLookup : public testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"bin", "libexec/kestavo_cw", "path"})
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        oldPath = qgetenv("PATH");
        qputenv("PATH", root.filePath("path").toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    QString folderOf(Place p) const {
        return root.filePath(p == Beside ? "bin" : p == Libexec ? "libexec/kestavo_cw" : "path");
    }

    void putProgram(Place p) {
        QFile f(QDir(folderOf(p)).filePath("nconvert"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Alternately a plain file without execute permission and a folder named nconvert.
    void putNonProgram(Place p) {
        const QString path = QDir(folderOf(p)).filePath("nconvert");
        if (p == Libexec) {
            ASSERT_TRUE(QDir().mkpath(path));
            return;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    QTemporaryDir root;
    QByteArray oldPath;
};

} // namespace

TEST_P(ConverterLookup, FindsTheFirstPlaceThatHoldsTheProgram) {
    const LookupCase& c = GetParam();
    for (Place p : {Beside, Libexec, OnPath}) {
        if (c.present & p)
            putProgram(p);
        else if (c.notProgram & p)
            putNonProgram(p);
    }
    const QString expected = *c.expected ? root.filePath(c.expected) : QString();
    EXPECT_EQ(findConverter(root.filePath("bin")), expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Places, ConverterLookup,
    testing::Values(LookupCase{"beside the program first", Beside | Libexec | OnPath, 0,
                               "bin/nconvert"},
                    LookupCase{"then libexec", Libexec | OnPath, 0, "libexec/kestavo_cw/nconvert"},
                    LookupCase{"then the search path", OnPath, 0, "path/nconvert"},
                    LookupCase{"nowhere", 0, 0, ""},
                    LookupCase{"a file that cannot run beside is passed over", Libexec, Beside,
                               "libexec/kestavo_cw/nconvert"},
                    LookupCase{"a folder named nconvert in libexec is passed over", OnPath, Libexec,
                               "path/nconvert"}));

TEST(ConverterLookupPath, LibexecPathIsCleaned) {
    // The program's folder given with a trailing separator and through a "..".
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(root.path()).mkpath("libexec/kestavo_cw"));
    QFile f(root.filePath("libexec/kestavo_cw/nconvert"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(findConverter(root.filePath("bin/../bin/")),
              root.filePath("libexec/kestavo_cw/nconvert"));
}
