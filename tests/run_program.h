// Running one of the project's programs in a test: its output, errors and exit status.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

/// What a finished program left.
struct Result {
    QString out;
    QString err;
    int status = -1;
};

/// Runs `program` with `args`, `input` on its standard input, and waits for it to end.
inline Result runProgram(const QString& program, const QStringList& args,
                         const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()), p.exitCode()};
}

/// Where runProgramWithStdout sends a program's standard output.
enum class StdoutTo { Closed, FullDisk };

/// Runs `program` with `args` and its standard output closed (`>&-`) or on /dev/full, and
/// waits for it to end; its output is empty.
inline Result runProgramWithStdout(StdoutTo to, const QString& program, const QStringList& args) {
    const QString redirect = to == StdoutTo::Closed ? ">&-" : ">/dev/full";
    return runProgram("bash", QStringList{"-c", "exec \"$0\" \"$@\" " + redirect, program} + args);
}
