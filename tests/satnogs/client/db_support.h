// Running kestavo_satnogs submit and import against the stand-in in a test: a folder of its
// own for the archive and satnogs.ini, lines heard by the operator's station put in the
// archive, and the requests SatNOGS DB received.
#pragma once

#include "archive/telemetry_archive.h"
#include "tests/run_program.h"
#include "tests/satnogs/client/standin_control.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace kestavo::satnogs::testing {

inline constexpr int kDbNorad = 99999;

/// Beacon lines as the operator's station hears them.
inline constexpr const char* kLiveAs2 = "AS2 00 01 2A 0 0123 8F 0";
inline constexpr const char* kTypedAs1 = "AS1 HELLO DE QZ9QZ";
inline constexpr const char* kObservedAs3 = "AS3 1 0 1 1 8C 0";

/// 2025-12-20T07:04:00.250Z: when the live line was heard.
inline constexpr std::int64_t kHeardMs = 1766214240250;

class DbTest : public ::testing::Test {
protected:
    StandIn standin;
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ::setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8().constData(), 1);
        ::unsetenv("SATNOGS_DB_TOKEN");
        standin.reset();
    }

    QString archivePath() const { return dir.filePath("telemetry.sqlite"); }
    QString configPath() const { return dir.filePath("config/kestavo_cw/satnogs.ini"); }

    std::unique_ptr<archive::TelemetryArchive> openArchive() {
        archive::ArchiveError error;
        auto a = archive::TelemetryArchive::open(archivePath().toStdString(), error);
        EXPECT_TRUE(a) << error.message;
        return a;
    }

    static archive::LineInput heard(const char* text, std::int64_t ms, archive::SourceKind kind,
                                    const char* name) {
        archive::LineInput l;
        l.text = text;
        l.timeMs = ms;
        l.source = kind;
        l.sourceName = name;
        return l;
    }

    /// The archive holds a line heard live, one typed a minute later and one heard only in a
    /// SatNOGS observation two minutes later.
    void heardLines() {
        auto a = openArchive();
        ASSERT_FALSE(
            a->add(std::vector<archive::LineInput>{
                       heard(kLiveAs2, kHeardMs, archive::SourceKind::Live, "hw:1"),
                       heard(kTypedAs1, kHeardMs + 60000, archive::SourceKind::Typed, "typed"),
                       heard(kObservedAs3, kHeardMs + 120000, archive::SourceKind::Satnogs,
                             "observation 7 at station 42")})
                .failed());
    }

    /// Writes satnogs.ini with `text`, readable as `mode` says.
    void writeConfig(const QByteArray& text, mode_t mode = 0600) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/kestavo_cw")));
        QFile f(configPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ASSERT_EQ(::chmod(configPath().toUtf8().constData(), mode), 0);
    }

    Result run(const QStringList& args) {
        return runProgram(QStringLiteral(KESTAVO_SATNOGS_PATH), args);
    }

    QStringList submitArgs(const QStringList& extra = {}) const {
        return QStringList{"submit",     "--norad",     QString::number(kDbNorad),
                           "--db",       standin.url(), "--archive",
                           archivePath()} +
               extra;
    }

    QStringList station() const {
        return {"--callsign", "QZ9QZ", "--lat", "49.731452", "--lon=-8.955644"};
    }

    QStringList importArgs(const QStringList& extra = {}) const {
        return QStringList{"import",      "--norad",     QString::number(kDbNorad),
                           "--db",        standin.url(), "--archive",
                           archivePath(), "--interval",  "0"} +
               extra;
    }

    /// The requests to SatNOGS DB's telemetry path (its exact path and any near it).
    QJsonArray dbRequests() { return standin.requestsTo("/api/telemetry"); }
};

} // namespace kestavo::satnogs::testing
