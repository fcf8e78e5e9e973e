// End-to-end tests of the kestavo_listen program on synthesised recordings.
#include "audio/sound/audio_file.h"
#include "audio/synth/beacon_synth.h"
#include "audio/synth/recording_writer.h"
#include "tests/audio/unreadable_recordings.h"
#include "tests/run_program.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using namespace kestavo::audio;
using namespace kestavo::audio::synth;

// The lines without blanks, each ending in a line feed.
std::string compactLines(const QStringList& lines) {
    QString s;
    // Taken by value because remove() edits the string in place.
    for (QString l : lines)
        s += l.remove(' ') + '\n';
    return s.toStdString();
}

// Splitting text that ends in a line feed leaves an empty last element; only that one is dropped,
// so blank lines in the output still show up as a difference. "A B\n" becomes "A B" and "", then
// "AB\n", and empty output stays empty.
std::string compactOutput(const QString& out) {
    QStringList lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return compactLines(lines);
}

// Makes recordings from known lines, runs the listener on them as a separate process and compares
// what it prints with what was keyed. record() synthesises and writes a file into the test's own
// directory and returns its path, which listen() takes among the arguments. Comparisons of heard
// text go through compactLines() and compactOutput(), because where word gaps are heard is not
// part of what is promised.
class ListenCli : public testing::Test {
protected:
    QTemporaryDir dir;

    // The format comes from the argument and not from the name's ending, so callers must keep the
    // two in step. The seed is the same for each recording unless a test passes another.
    QString record(const char* name, const std::vector<std::string>& lines, SynthOptions o,
                   RecordingFormat format = RecordingFormat::Wav16, std::uint64_t seed = 1) {
        const Signal s = synthesize(lines, o, seed);
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_FALSE(writeRecording(path.toStdString(), s.samples, s.sampleRate, format).failed());
        return path;
    }

    Result listen(const QStringList& args) {
        return runProgram(QStringLiteral(KESTAVO_LISTEN_PATH), args);
    }
};

const std::vector<std::string> kLines = {"AS2 00 01 2A 0 0123 8F 0", "AS1 HELLO DE QZ9QZ"};
// The same lines as kLines, as QStrings for comparing with the output; change both together.
const QStringList kLinesQ = {"AS2 00 01 2A 0 0123 8F 0", "AS1 HELLO DE QZ9QZ"};

TEST_F(ListenCli, CleanRecordingsPrintTheirLinesAtSeveralSpeedsAndTones) {
    // Speed, tone, sample rate and file format all change from case to case, and no hint is
    // passed, so the program has to find speed and tone by itself.
    const struct {
        const char* name;
        double wpm;
        double tone;
        double rate;
        RecordingFormat format;
    } cases[] = {
        {"slow.wav", 12, 600, 8000, RecordingFormat::Wav16},
        {"mid.flac", 20, 1000, 44100, RecordingFormat::Flac},
        {"fast.wav", 30, 2200, 16000, RecordingFormat::WavFloat},
    };
    for (const auto& c : cases) {
        SynthOptions o;
        o.wpm = c.wpm;
        o.toneHz = c.tone;
        o.sampleRate = c.rate;
        const Result r = listen({record(c.name, kLines, o, c.format)});
        EXPECT_EQ(r.status, 0) << c.name;
        // A recording that reads well leaves standard error empty; explanations come only with
        // --explain.
        EXPECT_EQ(r.err.toStdString(), "") << c.name;
        EXPECT_EQ(compactOutput(r.out), compactLines(kLinesQ)) << c.name;
    }
}

TEST_F(ListenCli, ConfidenceFollowsEachLineAfterATab) {
    const Result r = listen({"--confidence", record("a.wav", kLines, {})});
    EXPECT_EQ(r.status, 0);
    const QStringList rows = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    for (const QString& row : rows) {
        const QStringList parts = row.split('\t');
        ASSERT_EQ(parts.size(), 2) << row.toStdString();
        const QStringList numbers = parts[1].split(',');
        // One figure for each character of the line, blanks included: a text of 18 characters has
        // 18 figures.
        EXPECT_EQ(numbers.size(), parts[0].size()) << row.toStdString();
        for (const QString& n : numbers) {
            bool ok = false;
            const double v = n.toDouble(&ok);
            // The size of 4 fixes the form at two decimals, as in 0.97 or 1.00.
            EXPECT_TRUE(ok && v >= 0 && v <= 1 && n.size() == 4) << n.toStdString();
        }
    }
}

TEST_F(ListenCli, HintsAreAccepted) {
    SynthOptions o;
    o.wpm = 18;
    o.toneHz = 800;
    const QString path = record("a.wav", kLines, o);
    // The first hints match the recording. The second, 25 WPM and 1500 Hz against a true 18 and
    // 800, are wrong on purpose: a hint must not keep the real signal from being read. The two
    // sets also cover both ways of writing a value.
    for (const QStringList& args : {QStringList{"--wpm", "18", "--tone", "800", path},
                                    QStringList{"--wpm=25", "--tone=1500", path}}) {
        const Result r = listen(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(compactOutput(r.out), compactLines(kLinesQ)) << args.join(' ').toStdString();
    }
}

// Each stretch is explained on standard error with the tone, speed and strength heard; what
// is printed on standard output is the same as without the option.
TEST_F(ListenCli, ExplainSaysWhatEachStretchGave) {
    SynthOptions o;
    o.wpm = 12;
    o.toneHz = 600;
    o.snrDb = 10;
    o.pauseMinSeconds = o.pauseMaxSeconds = 4; // a stretch for each line
    const QString path = record("explained.wav", kLines, o);
    // The same recording without the option, as the measure for standard output below.
    const Result plain = listen({path});
    const Result r = listen({"--explain", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);
    const QStringList said = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 2) << r.err.toStdString();
    // The groups are path, start, end, tone, speed and SNR, numbered 1 to 6. The pattern is
    // anchored and ends in "1 line", so a stretch that took in both lines would not match.
    const QRegularExpression line(
        "^kestavo_listen: (.+): ([0-9.]+)-([0-9.]+) s: tone ([0-9]+) Hz, ([0-9]+) WPM, SNR "
        "([+-][0-9]+) dB: 1 line$");
    for (const QString& s : said) {
        const QRegularExpressionMatch m = line.match(s);
        ASSERT_TRUE(m.hasMatch()) << s.toStdString();
        EXPECT_EQ(m.captured(1), path);
        // Tone, speed and strength are measured from the sound, so each is allowed a margin around
        // the synthesised value: 596 Hz passes, 594 does not.
        EXPECT_NEAR(m.captured(4).toDouble(), 600, 5) << s.toStdString();
        EXPECT_NEAR(m.captured(5).toDouble(), 12, 1) << s.toStdString();
        EXPECT_NEAR(m.captured(6).toDouble(), 10, 2) << s.toStdString();
    }
}

TEST_F(ListenCli, NoiseAloneGivesNoText) {
    SynthOptions o;
    o.snrDb = 0;
    // Written here directly, since record() keys lines into its recordings.
    const Signal s = noiseOnly(20, o, 3);
    const QString path = dir.filePath("noise.wav");
    ASSERT_FALSE(
        writeRecording(path.toStdString(), s.samples, s.sampleRate, RecordingFormat::WavFloat)
            .failed());
    const Result r = listen({path});
    // Hearing nothing is a result and not a failure. The check also shows that the file was read,
    // as an unreadable one gives the status 1.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(ListenCli, UnreadableFileIsReportedAndTheOthersHeard) {
    const QString good = record("good.wav", kLines, {});
    const QString missing = dir.filePath("missing.wav");
    // Named like a recording but holding plain text, so the refusal has to come from the content.
    const QString text = dir.filePath("notes.ogg");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AS3 1 0 1 1 8C 0\n");
    // Closed by hand because `f` lives to the end of the test, and the bytes have to be on disk
    // before the program starts.
    f.close();
    const Result r = listen({missing, text, good});
    EXPECT_EQ(r.status, 1);
    // The messages follow the order of the arguments, and the good recording after them is still
    // heard though the status is 1.
    EXPECT_EQ(r.err, "kestavo_listen: cannot read " + missing +
                         ": No such file or directory\n"
                         "kestavo_listen: cannot read " +
                         text + ": not an audio file in a known format\n");
    EXPECT_EQ(compactOutput(r.out), compactLines(kLinesQ));
}

// Each reason a recording cannot be read, in the line that reports it; with --store too,
// where the file is refused before the archive is asked of it.
TEST_F(ListenCli, EachReasonARecordingCannotBeReadForByteForByte) {
    const QString archive = dir.filePath("telemetry.sqlite");
    for (const auto& c : kestavo::audio::fixtures::unreadableRecordings(QDir(dir.path()))) {
        SCOPED_TRACE(c.path.toStdString());
        const QString said = "kestavo_listen: cannot read " + c.path + ": " +
                             QString::fromStdString(c.reason) + "\n";
        // Each recording is tried without and with the archive; the expected message is the same,
        // so --store must not add one of its own.
        for (const QStringList& args :
             {QStringList{c.path}, QStringList{"--store", "--archive", archive, c.path}}) {
            const Result r = listen(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, said);
        }
    }
}

TEST_F(ListenCli, OutputFeedsKestavoDecode) {
    const Result heard = listen({record("a.wav", kLines, {})});
    // The heard text goes in as standard input unchanged, which checks that one program's output
    // is the other's input.
    const Result rows = runProgram(QStringLiteral(KESTAVO_DECODE_PATH), {}, heard.out.toUtf8());
    EXPECT_EQ(rows.status, 0);
    EXPECT_TRUE(rows.out.contains("1,AS2,1,3,Battery Volt,V,3.91,3.91\r\n"));
    // Either form is right, since the gaps between words may or may not be heard as blanks. The
    // decoder passes the text on as it got it.
    EXPECT_TRUE(rows.out.contains("2,AS1,,,,,,AS1 HELLO DE QZ9QZ\r\n") ||
                rows.out.contains("2,AS1,,,,,,AS1HELLODEQZ9QZ\r\n"));
}

TEST_F(ListenCli, OptionsAndUsage) {
    // No arguments at all is an error here, where kestavo_decode would read standard input.
    const struct {
        QStringList args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, 0, "kestavo_listen " KESTAVO_VERSION "\n", ""},
        {{"--help"}, 0, "usage: kestavo_listen", ""},
        {{}, 2, "", "no recording named"},
        {{"--wpm"}, 2, "", "--wpm needs a value"},
        {{"--wpm", "fast", "x.wav"}, 2, "", "--wpm needs a number from 8 to 40"},
        {{"--wpm=90", "x.wav"}, 2, "", "--wpm needs a number from 8 to 40"},
        {{"--tone", "50", "x.wav"}, 2, "", "--tone needs a number from 200 to 3500"},
        {{"--tone=1e3x", "x.wav"}, 2, "", "--tone needs"},
        {{"--frobnicate", "x.wav"}, 2, "", "unknown option '--frobnicate'"},
        {{"--explain", "--live"}, 2, "", "--explain is for recordings"},
    };
    for (const auto& c : cases) {
        const Result r = listen(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(QString(c.out)) || !*c.out) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // A wrong command line prints the usage after its message; the messages in the table are
        // only part of what is said.
        if (c.status == 2) {
            EXPECT_TRUE(r.err.contains("usage: kestavo_listen"));
        }
    }
}

TEST_F(ListenCli, UnwritableOutputEndsWithFailure) {
    const QString path = record("a.wav", kLines, {});
    QProcess shell;
    // The redirection closes standard output for the listener alone, so echo can still pass its
    // status back through the shell's own.
    shell.start("bash",
                {"-c", QStringLiteral("'%1' '%2' >&-; echo $?").arg(KESTAVO_LISTEN_PATH, path)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "3");
}

// Each option's wrong value gives "kestavo_listen: MESSAGE", the usage, nothing on standard
// output and the status 2, byte for byte: the hints' ranges, the duration and the start time.
TEST_F(ListenCli, WrongValuesByteForByte) {
    // Taken from the program itself, so the table below checks where the usage appears without
    // repeating its wording.
    const QString usage = listen({"--help"}).out;
    ASSERT_TRUE(usage.startsWith("usage: kestavo_listen [--wpm N]"));
    const QString file = dir.filePath("missing.wav");
    const QString archive = dir.filePath("a.sqlite");
    const QString time = "a UTC time such as 2024-05-01T12:00:00Z";
    // A value must be a plain number from end to end: a leading blank, a plus sign, hexadecimal,
    // nan and inf are refused. The first wrong value in order decides, so --wpm=90 is named and
    // --tone=x is not. Values are also judged before combinations: an empty --start without
    // --store is told about its value and not about the missing --store. The file does not exist,
    // yet no case gets as far as opening it.
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"--wpm", "fast", file}, "--wpm needs a number from 8 to 40, not 'fast'"},
        {{"--wpm", "7.99", file}, "--wpm needs a number from 8 to 40, not '7.99'"},
        {{"--wpm", "40.0001", file}, "--wpm needs a number from 8 to 40, not '40.0001'"},
        {{"--wpm", "", file}, "--wpm needs a number from 8 to 40, not ''"},
        {{"--wpm", " 18", file}, "--wpm needs a number from 8 to 40, not ' 18'"},
        {{"--wpm", "+18", file}, "--wpm needs a number from 8 to 40, not '+18'"},
        {{"--wpm", "nan", file}, "--wpm needs a number from 8 to 40, not 'nan'"},
        {{"--wpm", "0x10", file}, "--wpm needs a number from 8 to 40, not '0x10'"},
        {{"--wpm=90", "--tone=x", file}, "--wpm needs a number from 8 to 40, not '90'"},
        {{"--tone", "199.9", file}, "--tone needs a number from 200 to 3500, not '199.9'"},
        {{"--tone", "3501", file}, "--tone needs a number from 200 to 3500, not '3501'"},
        {{"--tone=1e3x", file}, "--tone needs a number from 200 to 3500, not '1e3x'"},
        {{"--tone", "inf", file}, "--tone needs a number from 200 to 3500, not 'inf'"},
        {{"--live", "--duration", "0"}, "--duration needs a number of seconds, not '0'"},
        {{"--live", "--duration", "0.0001"}, "--duration needs a number of seconds, not '0.0001'"},
        {{"--live", "--duration", "1.1e7"}, "--duration needs a number of seconds, not '1.1e7'"},
        {{"--live", "--duration", "5s"}, "--duration needs a number of seconds, not '5s'"},
        {{"--live", "--duration", "-1"}, "--duration needs a number of seconds, not '-1'"},
        {{"--store", "--archive", archive, "--start", "yesterday", file},
         "--start needs " + time + ", not 'yesterday'"},
        {{"--store", "--start=2024-05-01Tx", file},
         "--start needs " + time + ", not '2024-05-01Tx'"},
        {{"--start", "", file}, "--start needs " + time + ", not ''"},
        {{"--wpm"}, "--wpm needs a value"},
        {{"--duration"}, "--duration needs a value"},
        {{"--start"}, "--start needs a value"},
        {{"--frobnicate", "--wpm", "x"}, "unknown option '--frobnicate'"},
        {{"--help=x"}, "unknown option '--help=x'"},
        {{}, "no recording named"},
        {{"--start", "2024-05-01", file}, "--archive and --start go with --store"},
        {{"--live", "--start", "2024-05-01", "--store"},
         "--start is for recordings; live lines take the clock's time"},
        {{"--explain", "--live"}, "--explain is for recordings"},
        {{"--live", file}, "--live listens to a sound input, not to files"},
        {{"--duration", "5", file}, "--device and --duration go with --live"},
        {{"--device", "x"}, "--device and --duration go with --live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = listen(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kestavo_listen: " + c.message + "\n" + usage);
    }
    // The edges of what is right reach the file, which is missing.
    for (const QStringList& args :
         {QStringList{"--wpm", "8", "--tone", "3500"}, QStringList{"--wpm=40", "--tone=2e2"}}) {
        const Result r = listen(args + QStringList{file});
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.err, "kestavo_listen: cannot read " + file + ": No such file or directory\n");
    }
}

// Standard output that cannot be written gives the status 3 and no message; a recording that
// cannot be read is still reported when nothing was to be written.
TEST_F(ListenCli, UnwritableOutputByteForByte) {
    const QString good = record("a.wav", kLines, {});
    const QString missing = dir.filePath("missing.wav");
    // With the good recording first, the failed write decides: status 3, and the missing file
    // after it goes unreported. With the missing file alone there is no text to write, so the full
    // disk is not noticed and the usual message and status 1 remain.
    const UnwritableRun cases[] = {
        {StdoutTo::Closed, {"--help"}, 3, ""},
        {StdoutTo::FullDisk, {"--help"}, 3, ""},
        {StdoutTo::FullDisk, {"--version"}, 3, ""},
        {StdoutTo::FullDisk, {good}, 3, ""},
        {StdoutTo::Closed, {"--confidence", good, missing}, 3, ""},
        {StdoutTo::FullDisk,
         {missing},
         1,
         "kestavo_listen: cannot read " + missing + ": No such file or directory\n"},
    };
    expectUnwritableRuns(KESTAVO_LISTEN_PATH, cases);
}

} // namespace
