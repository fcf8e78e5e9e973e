// End-to-end tests of the kestavo_history program: its filters and formats over an archive
// written through the library, the import of telemetry CSV, and its errors.
#include "archive/archive_schema.h"
#include "archive/telemetry_archive.h"
#include "tests/archive/archive_support.h"
#include "tests/run_program.h"

#include <QFile>
#include <sqlite3.h>

using namespace kestavo::archive;
using namespace kestavo::archive::testing;

namespace {

// Rows end in a carriage return and a line feed, the header included. The tests build whole
// outputs as kHeader plus rows, so a column added, renamed or moved has to change here and in each
// expected row.
const QString kHeader = "time,approximate,kind,frame,channel,caption,unit,value,display,text\r\n";

// Gives each test an archive of four lines: one AS1, two AS2 and one AS5. The row counts, times
// and frame numbers expected below all follow from these four, so a line added to SetUp changes
// most of the tests.
class HistoryCli : public ArchiveTest {
protected:
    QString archivePath;

    void SetUp() override {
        // The base's SetUp comes first, because the path and the archive made below rest on what
        // the base prepares.
        ArchiveTest::SetUp();
        // This has to name the same file that openArchive() writes: the program is given only this
        // path, and the tests expect to find the stored lines in it.
        archivePath = dir.filePath("telemetry.sqlite");
        auto archive = openArchive();
        // Times are milliseconds after kNoon, which the program prints as
        // 2024-05-01T12:00:00.000Z. So 20000 is 12:00:20, 40000 is 12:00:40 and 3600000 is
        // 13:00:00. The AS5 line stands last although it is earlier than the second AS2 line.
        std::vector<LineInput> lines = {
            line(kAs1, kNoon),
            line(kAs2, kNoon + 20000),
            line("AS2 00 01 2A 0 0124 8F 0", kNoon + 3600000), // an hour later
            line(kAs5, kNoon + 40000, SourceKind::Recording, "pass.wav", 40000),
        };
        // Index 3 is the AS5 line, so the order of the list above matters. The JSON test expects
        // "approximate":true from it.
        lines[3].approximate = true;
        ASSERT_FALSE(archive->add(lines).failed());
    }

    // The archive option goes after the test's own arguments. A test whose last option lacks its
    // value must pass withArchive = false and put --archive in front itself, or that option would
    // no longer be last. The list is taken by value, so appending leaves the caller's copy as it
    // was.
    Result history(QStringList args, bool withArchive = true) {
        if (withArchive)
            args << "--archive" << archivePath;
        return runProgram(QStringLiteral(KESTAVO_HISTORY_PATH), args);
    }

    // Returns the full path inside the test's directory. The QFile is closed by its destructor on
    // return, so the bytes are on file before a program is started on it. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString write(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

} // namespace

TEST_F(HistoryCli, ChannelRowsWithTimesInCsv) {
    const Result r = history({"--channel", "3"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Only the two AS2 lines carry channel 3, so each gives one row. The frame column reads 1 and
    // 2: the AS1 line before them is not counted.
    EXPECT_EQ(r.out, kHeader + "2024-05-01T12:00:20.000Z,0,AS2,1,3,Battery Volt,V,3.91,3.91,"
                               "AS2 00 01 2A 0 0123 8F 0\r\n"
                               "2024-05-01T13:00:00.000Z,0,AS2,2,3,Battery Volt,V,3.91,3.91,"
                               "AS2 00 01 2A 0 0124 8F 0\r\n");
}

TEST_F(HistoryCli, FiltersSelectTheRows) {
    const struct {
        QStringList args;
        int rows; // after the header
        // Null where no row is expected. The time is always printed in UTC: the limit
        // 14:00:30+02:00 is 12:00:30Z, so it keeps the lines of 12:00:00 and 12:00:20 and drops
        // that of 12:00:40.
        const char* firstTime;
    } cases[] = {
        {{}, 1 + 5 + 5 + 6, "2024-05-01T12:00:00.000Z"},
        {{"--kind", "as2"}, 10, "2024-05-01T12:00:20.000Z"},
        {{"--kind", "AS1"}, 1, "2024-05-01T12:00:00.000Z"},
        {{"--since", "2024-05-01T12:00:30Z"}, 6 + 5, "2024-05-01T12:00:40.000Z"},
        {{"--until", "2024-05-01 14:00:30+02:00"}, 1 + 5, "2024-05-01T12:00:00.000Z"},
        {{"--since", "2024-05-01T12:00:30Z", "--until", "2024-05-01T12:30:00Z"},
         6,
         "2024-05-01T12:00:40.000Z"},
        {{"--latest"}, 1 + 5 + 6, "2024-05-01T12:00:00.000Z"},
        {{"--latest", "--channel", "4"}, 1, "2024-05-01T13:00:00.000Z"},
        {{"--since", "2025-01-01"}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = history(c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // The output ends in a line break, and the empty piece after it would otherwise count as
        // one more row.
        QStringList rows = r.out.split("\r\n", Qt::SkipEmptyParts);
        // takeFirst() must not be called on an empty list, so a run without even a header ends the
        // test here.
        ASSERT_FALSE(rows.isEmpty());
        // This also removes the header, so it must come before the size is compared with the rows
        // expected.
        EXPECT_EQ(rows.takeFirst() + "\r\n", kHeader);
        EXPECT_EQ(rows.size(), c.rows);
        // The size check above lets the test go on after a failure, so rows[0] needs its own
        // guard.
        if (c.firstTime && !rows.isEmpty()) {
            EXPECT_TRUE(rows[0].startsWith(c.firstTime)) << rows[0].toStdString();
        }
    }
}

TEST_F(HistoryCli, JsonLinesTellTheApproximateTimeAndTextLines) {
    // Both limits are the exact time of the AS5 line. That it is still found shows that --since
    // and --until include their own instant.
    const Result r = history({"--format", "jsonl", "--since", "2024-05-01T12:00:40Z", "--until",
                              "2024-05-01T12:00:40Z"});
    EXPECT_EQ(r.status, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // An ASSERT, since lines[5] is read next.
    ASSERT_EQ(lines.size(), 6);
    // The last of the six AS5 rows. A channel without a unit gives an empty string here, whereas
    // the AS1 line below, which has no channel at all, gives null for channel, caption, unit and
    // value.
    EXPECT_EQ(lines[5], "{\"time\":\"2024-05-01T12:00:40.000Z\",\"approximate\":true,"
                        "\"kind\":\"AS5\",\"frame\":1,\"channel\":28,\"caption\":\"Satellite "
                        "Mode\",\"unit\":\"\",\"value\":0,\"display\":\"NORM\",\"text\":\"AS5 91 "
                        "C8 80 7A 99 0 1F2E\"}");
    const Result text = history({"--format", "jsonl", "--kind", "AS1"});
    EXPECT_EQ(text.out, "{\"time\":\"2024-05-01T12:00:00.000Z\",\"approximate\":false,"
                        "\"kind\":\"AS1\",\"frame\":1,\"channel\":null,\"caption\":null,"
                        "\"unit\":null,\"value\":null,\"display\":\"AS1 MIRELL1 HELLO\","
                        "\"text\":\"AS1 MIRELL1 HELLO\"}\n");
}

TEST_F(HistoryCli, TheDefaultArchiveIsUnderXdgDataHome) {
    // The directory has to exist first, because QFile::copy does not create it. The program finds
    // the copy only if XDG_DATA_HOME in its environment is the data directory under dir.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data/kestavo_cw")));
    ASSERT_TRUE(QFile::copy(archivePath, dir.filePath("data/kestavo_cw/telemetry.sqlite")));
    const Result r = history({"--kind", "AS1"}, false);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("AS1 MIRELL1 HELLO"));
}

TEST_F(HistoryCli, ImportOfItsOwnRowsAndOfDecodeRowsWithATimeColumn) {
    // Its own output, into another archive, reads back the same.
    const Result all = history({});
    const QString own = write("own.csv", all.out.toUtf8());
    const QString other = dir.filePath("other.sqlite");
    // other.sqlite does not exist yet: an import creates the archive, while reading a missing one
    // is an error with status 1.
    Result r = runProgram(KESTAVO_HISTORY_PATH, {"--archive", other, "--import", own});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The 17 rows are gathered back into the 4 lines they came from, and the report counts lines,
    // not rows.
    EXPECT_EQ(r.out, "imported " + own +
                         ": 4 lines, 4 new, 0 already stored from another "
                         "source, 0 already imported\n");
    r = runProgram(KESTAVO_HISTORY_PATH, {"--archive", other});
    // Equal to the last byte, so times, the approximate mark, values and line texts all survive
    // the way out and back.
    EXPECT_EQ(r.out, all.out);

    // kestavo_decode's rows with a time in front: the values only, no text; the same frame
    // heard live 1.5 s earlier is found by its values.
    const QString decoded =
        write("decoded.csv", "time,line,kind,frame,channel,caption,unit,value,display\r\n"
                             "2024-05-01T12:00:21.5Z,1,AS2,1,0,CW count,,298,298\r\n"
                             "2024-05-01T12:00:21.5Z,1,AS2,1,1,Charging Status,,0,CHARG\r\n"
                             "2024-05-01T12:00:21.5Z,1,AS2,1,2,Main OBC Resets,,291,1h35m\r\n"
                             "2024-05-01T12:00:21.5Z,1,AS2,1,3,Battery Volt,V,3.91,3.91\r\n"
                             "2024-05-01T12:00:21.5Z,1,AS2,1,4,Satellite Mode,,0,NORM\r\n"
                             "2024-05-01T12:05:00Z,2,AS2,2,3,Battery Volt,V,4.5,4.50\r\n");
    // The six rows make two lines: the five that share a time and line number 1, and the single
    // row of 12:05:00. The first is 1.5 s after the stored 12:00:20 and has the same values, so
    // only the second is new.
    r = history({"--import", decoded});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Only the end is compared, as the report begins with the path of the imported file.
    EXPECT_TRUE(r.out.endsWith(": 2 lines, 1 new, 1 already stored from another source, 0 "
                               "already imported\n"))
        << r.out.toStdString();
    r = history(
        {"--channel", "3", "--since", "2024-05-01T12:05:00Z", "--until", "2024-05-01T12:05:00Z"});
    // The frame is 1 although the imported row said 2 and the archive holds an earlier AS2 line:
    // frames are numbered within the rows selected. The text column is empty because the import
    // had no line text.
    EXPECT_EQ(r.out, kHeader + "2024-05-01T12:05:00.000Z,0,AS2,1,3,Battery Volt,V,4.5,4.50,\r\n");
}

TEST_F(HistoryCli, ErrorsAsTheOtherCommandLinesGiveThem) {
    sqlite3* db = nullptr;
    const QString newer = dir.filePath("newer.sqlite");
    // The version is changed in a copy, since the other cases still need archivePath to be
    // readable.
    ASSERT_TRUE(QFile::copy(archivePath, newer));
    sqlite3_open(newer.toUtf8().constData(), &db);
    // One more than the current schema version is the smallest number that counts as newer, and
    // taking it from currentSchemaVersion() keeps this case right when the schema moves on.
    sqlite3_exec(db,
                 ("PRAGMA user_version = " + std::to_string(currentSchemaVersion() + 1)).c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The rows are complete but for the time, so the missing column is the only ground for
    // refusing the file.
    const QString noTime = write("export.csv", "kind,frame,channel,caption,unit,value,display\r\n"
                                               "AS2,1,3,Battery Volt,V,3.91,3.91\r\n");
    const QString missing = dir.filePath("missing.sqlite");
    // Status 2 stands for a wrong command line, status 1 for a file that cannot be used.
    const struct {
        QStringList args;
        int status;
        QString inMessage;
    } cases[] = {
        {{"--kind", "AS9", "--archive", archivePath}, 2, "--kind needs AS1 to AS5, not 'AS9'"},
        {{"--channel", "29", "--archive", archivePath}, 2, "--channel needs a channel"},
        {{"--since", "yesterday", "--archive", archivePath}, 2, "--since needs a UTC time"},
        {{"--kind", "AS4", "--channel", "3", "--archive", archivePath}, 2, "carried by AS2"},
        {{"--format", "xml", "--archive", archivePath}, 2, "unknown format 'xml'"},
        {{"extra", "--archive", archivePath}, 2, "unexpected argument 'extra'"},
        {{"--archive", missing}, 1, missing + ": there is no such file"},
        {{"--archive", newer}, 1, newer + ": it was written by a newer version"},
        {{"--archive", archivePath, "--import", noTime},
         1,
         "cannot import " + noTime + ": the file has no time column"},
        {{"--archive", archivePath, "--import", dir.filePath("none.csv")},
         1,
         "cannot read " + dir.filePath("none.csv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = history(c.args, false);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.startsWith("kestavo_history: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.inMessage)) << r.err.toStdString();
        // Works both ways: the usage must appear with status 2 and must not appear with status 1.
        EXPECT_EQ(r.status == 2, r.err.contains("usage: kestavo_history"));
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// Each option's wrong value gives "kestavo_history: MESSAGE", the usage, nothing on standard
// output and the status 2, byte for byte: numbers, times, kinds and formats alike.
TEST_F(HistoryCli, WrongValuesByteForByte) {
    const Result help = history({"--help"});
    const QString usage = help.out;
    // Every message below is compared with this text at its end, so the test stops if the help did
    // not give it.
    ASSERT_TRUE(usage.startsWith("usage: kestavo_history [--archive PATH]"));
    const QString time = "a UTC time such as 2024-05-01T12:00:00Z";
    // Where two options are wrong, the first on the command line is reported: 'x' for --channel
    // before 'y' for --since, and --bogus either after or before --since as it was written.
    // Channel 3 with AS4 is different: each value is right alone and only the pair is refused.
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"--channel", "29"}, "--channel needs a channel from 0 to 28, not '29'"},
        {{"--channel", "-1"}, "--channel needs a channel from 0 to 28, not '-1'"},
        {{"--channel", ""}, "--channel needs a channel from 0 to 28, not ''"},
        {{"--channel", "3x"}, "--channel needs a channel from 0 to 28, not '3x'"},
        {{"--channel", " 3"}, "--channel needs a channel from 0 to 28, not ' 3'"},
        {{"--channel", "+3"}, "--channel needs a channel from 0 to 28, not '+3'"},
        {{"--channel", "3.0"}, "--channel needs a channel from 0 to 28, not '3.0'"},
        {{"--channel", "0x1"}, "--channel needs a channel from 0 to 28, not '0x1'"},
        {{"--channel=99999999999"}, "--channel needs a channel from 0 to 28, not '99999999999'"},
        {{"--since", "yesterday"}, "--since needs " + time + ", not 'yesterday'"},
        {{"--until", "2024-13-01"}, "--until needs " + time + ", not '2024-13-01'"},
        {{"--since="}, "--since needs " + time + ", not ''"},
        {{"--until", "2024-05-01T25:00:00Z"},
         "--until needs " + time + ", not '2024-05-01T25:00:00Z'"},
        {{"--kind", "AS9"}, "--kind needs AS1 to AS5, not 'AS9'"},
        {{"--format", "xml"}, "unknown format 'xml'"},
        {{"--format=CSV"}, "unknown format 'CSV'"},
        {{"--channel", "3", "--kind", "AS4"}, "channel 3 is carried by AS2 frames, not by AS4"},
        {{"--channel", "x", "--since", "y"}, "--channel needs a channel from 0 to 28, not 'x'"},
        {{"--since", "y", "--bogus"}, "--since needs " + time + ", not 'y'"},
        {{"--bogus", "--since", "y"}, "unknown option '--bogus'"},
        {{"--channel"}, "--channel needs a value"},
        {{"--until"}, "--until needs a value"},
        {{"--format"}, "--format needs a value"},
        {{"extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The archive goes in front so that a case such as {"--channel"} still ends the command
        // line without a value.
        const Result r = history(QStringList{"--archive", archivePath} + c.args, false);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kestavo_history: " + c.message + "\n" + usage);
    }
    // The edges of what is right.
    for (const char* channel : {"0", "28", "00"}) {
        // A leading zero is accepted, unlike the sign and the blank refused above.
        EXPECT_EQ(history({"--channel", channel}).status, 0) << channel;
    }
}

// Standard output that cannot be written gives the status 3 and no message: for the help,
// the rows and the import's report (the import itself is done).
TEST_F(HistoryCli, UnwritableOutputByteForByte) {
    const QString usage = history({"--help"}).out;
    // Made by ordinary runs, because the import case needs a readable file before its own output
    // is made to fail.
    const QString rows = write("rows.csv", history({"--kind", "AS1"}).out.toUtf8());
    const QString other = dir.filePath("other.sqlite");
    // The last case expects 2 even with standard output closed: a usage error writes only to
    // standard error, so there is no failed write to report.
    const UnwritableRun cases[] = {
        {StdoutTo::Closed, {"--help"}, 3, ""},
        {StdoutTo::FullDisk, {"--version"}, 3, ""},
        {StdoutTo::Closed, {"--archive", archivePath}, 3, ""},
        {StdoutTo::FullDisk, {"--archive", archivePath, "--format", "jsonl"}, 3, ""},
        {StdoutTo::FullDisk, {"--archive", archivePath, "--latest"}, 3, ""},
        {StdoutTo::FullDisk, {"--archive", other, "--import", rows}, 3, ""},
        {StdoutTo::Closed,
         {"--archive", archivePath, "--channel", "29"},
         2,
         "kestavo_history: --channel needs a channel from 0 to 28, not '29'\n" + usage},
    };
    expectUnwritableRuns(KESTAVO_HISTORY_PATH, cases);
    // The import was done though its report could not be written.
    EXPECT_TRUE(runProgram(KESTAVO_HISTORY_PATH, {"--archive", other}).out.contains("AS1"));
}
