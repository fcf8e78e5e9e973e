// kestavo_satnogs's command line, before any request is made: help and version, each wrong
// option of fetch, submit and import refused with exit status 2 and why, an archive that cannot be
// opened, and output that cannot be written.
#include "tests/run_program.h"

#include <QTemporaryDir>

namespace {

const QString kProgram = QStringLiteral(KESTAVO_SATNOGS_PATH);

// The first line of standard error.
QString firstLine(const QString& err) {
    return err.section('\n', 0, 0);
}

} // namespace

TEST(SatnogsCli, HelpAndVersion) {
    const Result help = runProgram(kProgram, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("usage: kestavo_satnogs fetch --norad N"));
    EXPECT_TRUE(help.out.contains("Exit status: 0 when every observation"));
    const Result version = runProgram(kProgram, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestavo_satnogs " KESTAVO_VERSION "\n");
}

TEST(SatnogsCli, WrongCommandLinesAreRefusedWithWhy) {
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{}, "no command given (fetch, submit or import)"},
        {{"fetch"}, "fetch needs --norad"},
        {{"get", "--norad", "5"}, "unknown command 'get'"},
        {{"fetch", "fetch", "--norad", "5"}, "unknown command 'fetch'"},
        {{"fetch", "--norad", "x"}, "--norad needs a NORAD catalogue number, not 'x'"},
        {{"fetch", "--norad", "0"}, "--norad needs a NORAD catalogue number, not '0'"},
        {{"fetch", "--norad", "5", "--since", "yesterday"},
         "--since needs a UTC time such as 2024-05-01T12:00:00Z, not 'yesterday'"},
        {{"fetch", "--norad", "5", "--since", "2024-05-02", "--until", "2024-05-01"},
         "--until must come after --since"},
        {{"fetch", "--norad", "5", "--station", "-3"}, "--station needs a station id, not '-3'"},
        {{"fetch", "--norad", "5", "--status", "vetted"},
         "--status needs one of good, bad, unknown, failed and future, not 'vetted'"},
        {{"fetch", "--norad", "5", "--jobs", "0"}, "--jobs needs a number from 1 to 64, not '0'"},
        {{"fetch", "--norad", "5", "--timeout", "0.5"},
         "--timeout needs a number from 1 to 3600, not '0.5'"},
        {{"fetch", "--norad"}, "--norad needs a value"},
        {{"fetch", "--token", "x"}, "unknown option '--token'"},
    };
    const auto refused = [](const QStringList& args, const QString& says) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = runProgram(kProgram, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(firstLine(r.err), QStringLiteral("kestavo_satnogs: ") + says);
        EXPECT_TRUE(r.err.contains("usage: kestavo_satnogs fetch"));
    };
    for (const auto& c : cases)
        refused(c.args, c.says);
    // A service root with another scheme, a query, a user, no host or a loose escape.
    for (const char* network :
         {"ftp://network.satnogs.org", "https://network.satnogs.org/?x=1",
          "https://me@network.satnogs.org", "http:///api/", "https://network.satnogs.org/%zz"})
        refused({"fetch", "--norad", "5", "--network", network},
                QStringLiteral("--network needs an http or https address such as "
                               "https://network.satnogs.org, not '%1'")
                    .arg(QLatin1String(network)));
}

TEST(SatnogsCli, SubmitAndImportHaveTheirOwnHelpAndRefuseWrongOptionsWithWhy) {
    for (const char* command : {"submit", "import"}) {
        const Result help = runProgram(kProgram, {command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.startsWith(
            QStringLiteral("usage: kestavo_satnogs %1 --norad N").arg(QLatin1String(command))));
    }
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"submit"}, "submit needs --norad"},
        {{"submit", "--norad", "5", "--lat", "91"},
         "--lat needs decimal degrees from -90 to 90, not '91'"},
        {{"submit", "--norad", "5", "--lon", "-181"},
         "--lon needs decimal degrees from -180 to 180, not '-181'"},
        {{"submit", "--norad", "5", "--callsign", QString(46, 'Q')},
         "--callsign needs a callsign of 1 to 45 characters, no blanks, not "
         "'QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ'"},
        {{"submit", "--norad", "5", "--db", "https://db.satnogs.org/#top"},
         "--db needs an http or https address such as https://db.satnogs.org, not "
         "'https://db.satnogs.org/#top'"},
        {{"submit", "--norad", "5", "--since", "2024-05-02", "--until", "2024-05-01"},
         "--until must come after --since"},
        {{"submit", "--norad", "5", "--token", "x"}, "unknown option '--token'"},
        {{"import"}, "import needs --norad"},
        {{"import", "--norad", "5", "--interval", "-1"},
         "--interval needs a number from 0 to 3600, not '-1'"},
        {{"import", "--norad", "5", "now"}, "unexpected 'now'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = runProgram(kProgram, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const QString command = c.args[0];
        EXPECT_EQ(firstLine(r.err), "kestavo_satnogs " + command + ": " + c.says);
        EXPECT_TRUE(r.err.contains("usage: kestavo_satnogs " + command));
    }
}

TEST(SatnogsCli, AnArchiveThatCannotBeOpenedEndsTheRunFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.sqlite"));
    const Result r =
        runProgram(kProgram, {"fetch", "--norad", "5", "--network", "http://127.0.0.1:9",
                              "--archive", dir.filePath("folder.sqlite")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.startsWith("kestavo_satnogs: cannot open the archive " +
                                 dir.filePath("folder.sqlite")))
        << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1);
}

TEST(SatnogsCli, WithoutAHomeThereIsNoCacheAndNothingIsAsked) {
    QTemporaryDir dir;
    const Result r = runProgram("env", {"-u", "HOME", "-u", "XDG_CACHE_HOME", kProgram, "fetch",
                                        "--norad", "5", "--network", "http://127.0.0.1:9",
                                        "--archive", dir.filePath("a.sqlite")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestavo_satnogs: no folder for the audio: neither XDG_CACHE_HOME nor HOME "
                     "is set\n");
}

TEST(SatnogsCli, UnwritableOutput) {
    const UnwritableRun runs[] = {
        {StdoutTo::Closed, {"--help"}, 3, ""},
        {StdoutTo::FullDisk, {"--version"}, 3, ""},
    };
    expectUnwritableRuns(kProgram, runs);
}
