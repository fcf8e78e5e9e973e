// A write lock on an SQLite file held from another process, as another program writing the
// archive holds it.
#pragma once

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace kestavo::satnogs::testing {

/// Holds a write lock on an SQLite file from another process until it is destroyed.
class WriteLock {
public:
    explicit WriteLock(const QString& path) {
        process_.start("/usr/bin/python3",
                       {"-c",
                        "import sqlite3, sys\n"
                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                        "c.execute('BEGIN IMMEDIATE')\n"
                        "print('locked', flush=True)\n"
                        "sys.stdin.read()\n",
                        path});
        EXPECT_TRUE(process_.waitForReadyRead(10000));
        EXPECT_EQ(process_.readLine().trimmed(), "locked");
    }
    ~WriteLock() {
        process_.closeWriteChannel();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

} // namespace kestavo::satnogs::testing
