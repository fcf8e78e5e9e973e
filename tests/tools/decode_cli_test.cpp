// End-to-end tests of the kestavo_decode program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "tests/run_program.h"

namespace {

class DecodeCli : public testing::Test {
protected:
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    Result run(const QStringList& args, const QByteArray& input = {}) {
        return runProgram(QStringLiteral(KESTAVO_DECODE_PATH), args, input);
    }
};

const QByteArray kHeader = "line,kind,frame,channel,caption,unit,value,display\r\n";

} // namespace

TEST_F(DecodeCli, CsvRowsForFramesAndTextLines) {
    const Result r = run({}, "as2 00 01 2A 0 0123 8F 0\r\nnoise\nas1 hi, \"you\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QString(kHeader) + "1,AS2,1,0,CW count,,298,298\r\n"
                                        "1,AS2,1,1,Charging Status,,0,CHARG\r\n"
                                        "1,AS2,1,2,Main OBC Resets,,291,1h35m\r\n"
                                        "1,AS2,1,3,Battery Volt,V,3.91,3.91\r\n"
                                        "1,AS2,1,4,Satellite Mode,,0,NORM\r\n"
                                        "3,AS1,,,,,,\"AS1 HI, \"\"YOU\"\"\"\r\n");
}

TEST_F(DecodeCli, ShortestRoundTripValues) {
    const Result r = run({}, "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0\n");
    EXPECT_TRUE(r.out.contains("1,AS4,1,11,MainOBC Curr,mA,101.96078431372548,101.96\r\n"));
    EXPECT_TRUE(r.out.contains("1,AS4,1,12,MissOBC Curr,mA,200,200.00\r\n"));
    EXPECT_TRUE(r.out.contains("1,AS4,1,21,Battery Volt,V,3.952,3.95\r\n"));
}

TEST_F(DecodeCli, JsonLines) {
    const Result r = run({"--format", "jsonl"}, "AS3 1 0 1 1 8C 0\nas1 a\"b\\c\tz\n");
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[4], "{\"line\":1,\"kind\":\"AS3\",\"frame\":1,\"channel\":9,\"caption\":"
                        "\"Battery Volt\",\"unit\":\"V\",\"value\":3.8890000000000002,"
                        "\"display\":\"3.89\"}");
    EXPECT_EQ(lines[6], "{\"line\":2,\"kind\":\"AS1\",\"frame\":null,\"channel\":null,"
                        "\"caption\":null,\"unit\":null,\"value\":null,"
                        "\"display\":\"AS1 A\\\"B\\\\C\\tZ\"}");
}

TEST_F(DecodeCli, FramesNumberOnAcrossFilesWithoutLimit) {
    QByteArray many;
    for (int i = 0; i < 150; ++i)
        many += "AS5 91 C8 80 7A 99 0 1F2E\r\n";
    const QString a = write("a.txt", many);
    const QString b = write("b.txt", "\xEF\xBB\xBF"
                                     "AS5 91 C8 80 7A 99 0 1F2E");
    const Result r = run({a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("150,AS5,150,28,Satellite Mode,,0,NORM\r\n"));
    // Line numbers restart in each file; a byte-order mark is not part of the text.
    EXPECT_TRUE(r.out.endsWith("1,AS5,151,28,Satellite Mode,,0,NORM\r\n"));
}

TEST_F(DecodeCli, InvalidUtf8BecomesReplacementCharacter) {
    const Result r = run({"-"}, "as1 \xff\xfe ok\n");
    EXPECT_EQ(r.out, QString(kHeader) + QString::fromUtf16(u"1,AS1,,,,,,AS1 \uFFFD\uFFFD OK\r\n"));
}

TEST_F(DecodeCli, ByteOrderMarkAfterTheStartIsText) {
    QByteArray input = "x\n\xEF\xBB\xBF"
                       "as1 a\n";
    for (int i = 0; i < 20000; ++i) // long enough to arrive in more than one read
        input += "noise\n";
    input += "\xEF\xBB\xBF"
             "as1 b\n";
    const Result r = run({}, input);
    EXPECT_FALSE(r.out.contains("AS1")) << r.out.left(300).toStdString();
}

TEST_F(DecodeCli, LoneCarriageReturnEndsALineAnywhere) {
    // Old Mac line ends: the middle of a file reads as its end does.
    const Result r = run({}, "AS3 1 0 1 1 8C 0\rAS3 1 0 1 1 8C 1\r\nas1 x\r\r"
                             "AS3 1 0 1 1 8C 2\r");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("1,AS3,1,10,Satellite Mode,,0,NORM\r\n"));
    EXPECT_TRUE(r.out.contains("2,AS3,2,10,Satellite Mode,,1,"));
    EXPECT_TRUE(r.out.contains("3,AS1,,,,,,AS1 X\r\n"));
    // The empty line between two CRs counts as a line.
    EXPECT_TRUE(r.out.endsWith("5,AS3,3,10,Satellite Mode,,2,HIBERNAT\r\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("\r\n6,"));
    EXPECT_TRUE(run({"--help"}).out.contains("lone CR"));
}

TEST_F(DecodeCli, CrLfAcrossReadsIsOneLineEnd) {
    // A pipe hands the program its input in pieces; a CR at the end of one piece and the LF
    // at the start of the next still make one line end.
    QProcess p;
    p.start(QStringLiteral(KESTAVO_DECODE_PATH), {});
    ASSERT_TRUE(p.waitForStarted());
    const QByteArray pieces[] = {"AS3 1 0 1 1 8C 0\r", "\nAS3 1 0 1 1 8C 1\r", "\r\n", "x"};
    for (const QByteArray& piece : pieces) {
        p.write(piece);
        ASSERT_TRUE(p.waitForBytesWritten(10000));
        QThread::msleep(50);
    }
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("1,AS3,1,10,Satellite Mode,,0,NORM\r\n"));
    EXPECT_TRUE(out.contains("2,AS3,2,10,Satellite Mode,,1,"));
    EXPECT_FALSE(out.contains("3,AS3"));
}

TEST_F(DecodeCli, DiagnoseCsv) {
    const Result r = run({"--diagnose"}, "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95\n"
                                         "AS2 00 01 2A 0 O123 8F 0\r"
                                         "A52 00 01 2A 0 0123 8F 0\r\n"
                                         "AS3 1 0 1 1 8C 0\n"
                                         "as1 hello\n"
                                         "\n"
                                         "noise\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "line,kind,problem,column,detail\r\n"
                     "1,AS4,length,1,AS4 frame has 25 of 26 characters\r\n"
                     "2,AS2,not-hex,16,\"field 3 'O123': 'O' is not a hex digit, read as 0 "
                     "(probably 0)\"\r\n"
                     "3,AS2,tag,2,\"looks like an AS2 frame, tag reads A52\"\r\n");
    EXPECT_TRUE(r.err.isEmpty());
}

TEST_F(DecodeCli, DiagnoseJsonLinesAndCleanInput) {
    const Result r = run({"--format", "jsonl", "--diagnose"}, "as3 1 0 1 1 8C \"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"line\":1,\"kind\":\"AS3\",\"problem\":\"not-hex\",\"column\":16,"
                     "\"detail\":\"field 6 '\\\"': '\\\"' is not a hex digit, read as 0\"}\n");
    // Nothing wrong: the header alone, and success.
    const QString clean = write("clean.txt", "AS3 1 0 1 1 8C 0\r\nas1 fine\r\n");
    const Result ok = run({"--diagnose", clean});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "line,kind,problem,column,detail\r\n");
}

TEST_F(DecodeCli, UnreadableFileIsReportedAndTheOthersDecoded) {
    const QString good = write("good.txt", "AS3 1 0 1 1 8C 0\n");
    const QString missing = dir.filePath("missing.txt");
    const Result r = run({missing, dir.path(), good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("cannot read " + missing));
    EXPECT_TRUE(r.err.contains("cannot read " + dir.path()));
    EXPECT_EQ(r.err.count('\n'), 2);
    EXPECT_TRUE(r.out.contains("1,AS3,1,10,Satellite Mode,,0,NORM"));
}

TEST_F(DecodeCli, OptionsAndUsage) {
    const struct {
        QStringList args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, 0, "kestavo_decode " KESTAVO_VERSION "\n", ""},
        {{"--help"}, 0, "usage: kestavo_decode", ""},
        {{"--diagnose", "--help"}, 0, "usage: kestavo_decode", ""},
        {{"--format", "xml"}, 2, "", "usage: kestavo_decode"},
        {{"--format"}, 2, "", "usage: kestavo_decode"},
        {{"--frobnicate"}, 2, "", "unknown option"},
        {{"--format=jsonl"}, 0, "", ""},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(QString(c.out)) || !*c.out) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}

TEST_F(DecodeCli, ClosedPipeEndsQuietlyWithFailure) {
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big += "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0\n";
    const QString input = write("big.txt", big);
    QProcess shell;
    shell.start("bash", {"-c", QStringLiteral("'%1' '%2' | head -c 10 >/dev/null; "
                                              "echo ${PIPESTATUS[0]}")
                                   .arg(KESTAVO_DECODE_PATH, input)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "3");
    EXPECT_TRUE(shell.readAllStandardError().isEmpty());
}

// A wrong command line gives its message and then the usage on standard error, nothing on
// standard output, and the status 2: byte for byte, the first wrong word in order deciding.
TEST_F(DecodeCli, WrongCommandLinesByteForByte) {
    const QString usage = run({"--help"}).out;
    ASSERT_TRUE(usage.startsWith("usage: kestavo_decode [--diagnose]"));
    EXPECT_EQ(run({"-h"}).out, usage);
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--format", "xml"}, "unknown format 'xml'"},
        {{"--format=JSONL"}, "unknown format 'JSONL'"},
        {{"--format="}, "unknown format ''"},
        {{"--format", " csv"}, "unknown format ' csv'"},
        {{"--format", "jsonl", "--format", "json"}, "unknown format 'json'"},
        {{"--format", "xml", "--bogus"}, "unknown format 'xml'"},
        {{"--format"}, "--format needs a value"},
        {{"--diagnose", "--format"}, "--format needs a value"},
        {{"--frobnicate", "--help"}, "unknown option '--frobnicate'"},
        {{"--help=1"}, "unknown option '--help=1'"},
        {{"--diagnose=yes"}, "unknown option '--diagnose=yes'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kestavo_decode: " + QString(c.message) + "\n" + usage);
    }
}

// Standard output that cannot be written gives the status 3 and no message of its own; the
// messages about the input stay as they are.
TEST_F(DecodeCli, UnwritableOutputByteForByte) {
    const QString good = write("good.txt", "AS3 1 0 1 1 8C 0\n");
    const QString missing = dir.filePath("missing.txt");
    const QString usage = run({"--help"}).out;
    const UnwritableRun cases[] = {
        {StdoutTo::Closed, {"--help"}, 3, ""},
        {StdoutTo::FullDisk, {"--help"}, 3, ""},
        {StdoutTo::Closed, {"--version"}, 3, ""},
        {StdoutTo::FullDisk, {"--version"}, 3, ""},
        {StdoutTo::Closed, {good}, 3, ""},
        {StdoutTo::FullDisk, {"--format", "jsonl", good}, 3, ""},
        {StdoutTo::FullDisk, {"--diagnose", good}, 3, ""},
        {StdoutTo::FullDisk, {missing, good}, 3, ""},
        {StdoutTo::Closed,
         {"--format", "xml"},
         2,
         "kestavo_decode: unknown format 'xml'\n" + usage},
    };
    expectUnwritableRuns(KESTAVO_DECODE_PATH, cases);
}
