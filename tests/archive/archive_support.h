// Test helpers for the telemetry archive: a temporary folder that XDG_DATA_HOME points at,
// an archive opened in it, lines to store, and a file as an older schema left it.
#pragma once

#include "archive/archive_schema.h"
#include "archive/telemetry_archive.h"

#include <sqlite3.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kestavo::archive::testing {

/// A frame of each group and a text line, as the listener hears them.
inline constexpr const char* kAs2 = "AS2 00 01 2A 0 0123 8F 0";
inline constexpr const char* kAs3 = "AS3 1 0 1 1 8C 0";
inline constexpr const char* kAs4 = "AS4 1A 33 66 4C 0F 20 05 40 2B 10 95 0";
inline constexpr const char* kAs5 = "AS5 91 C8 80 7A 99 0 1F2E";
inline constexpr const char* kAs1 = "AS1 MIRELL1 HELLO";

/// 2024-05-01T12:00:00Z.
inline constexpr std::int64_t kNoon = 1714564800000;

/// A line from a source at a time.
inline LineInput line(std::string text, std::int64_t timeMs, SourceKind source = SourceKind::Live,
                      std::string sourceName = "hw:1", std::optional<std::int64_t> offset = {}) {
    LineInput l;
    l.text = std::move(text);
    l.timeMs = timeMs;
    l.source = source;
    l.sourceName = std::move(sourceName);
    l.offsetMs = offset;
    return l;
}

/// Writes a file at `path` as schema `version` left it, holding `rows` (SQL statements).
inline void writeOlderFile(const std::string& path, int version, const char* rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(runSchemaSteps(db, 0, version), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

/// A fresh folder per test, with XDG_DATA_HOME pointing into it (no test touches $HOME).
class ArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ::setenv("XDG_DATA_HOME", dir.filePath("data").toUtf8().constData(), 1);
    }

    std::string pathOf(const char* name) const { return dir.filePath(name).toStdString(); }

    /// Opens (creating) an archive in the folder; fails the test when it cannot.
    std::unique_ptr<TelemetryArchive> openArchive(const char* name = "telemetry.sqlite",
                                                  const OpenOptions& options = {}) {
        ArchiveError error;
        auto archive = TelemetryArchive::open(pathOf(name), error, options);
        EXPECT_TRUE(archive) << error.message;
        return archive;
    }
};

/// Frames and receptions in an archive.
inline std::pair<std::int64_t, std::int64_t> countsOf(const TelemetryArchive& archive) {
    std::int64_t frames = -1, receptions = -1;
    const ArchiveError error = archive.counts(frames, receptions);
    EXPECT_FALSE(error.failed()) << error.message;
    return {frames, receptions};
}

} // namespace kestavo::archive::testing
