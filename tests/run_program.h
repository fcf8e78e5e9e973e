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

/// A run with standard output that cannot be written, and the status and standard error it
/// must give.
struct UnwritableRun {
    StdoutTo to;
    QStringList args;
    int status;
    QString err;
};

/// Runs `program` as each of `runs` says and checks its status and standard error exactly.
template <std::size_t N>
void expectUnwritableRuns(const QString& program, const UnwritableRun (&runs)[N]) {
    for (const UnwritableRun& c : runs) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = runProgramWithStdout(c.to, program, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}
