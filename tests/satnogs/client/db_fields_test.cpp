// What goes to and comes from SatNOGS DB on its own: a position written as the database
// reads it, a frame's hex, a page of the telemetry list and the beacon lines found in a frame
// read back, and satnogs.ini read (refused when it holds a key others may read).
#include "satnogs/station_config.h"
#include "satnogs/telemetry_import.h"
#include "satnogs/telemetry_upload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestavo::satnogs;

TEST(DbFields, PositionsAreWrittenWithoutSignAndWithTheirHemisphere) {
    struct Case {
        double lat, lon;
        const char* latitude;
        const char* longitude;
    };
    const Case cases[] = {
        {49.731452, 8.955644, "49.73145N", "8.95564E"},
        {-33.86, -70.5, "33.86000S", "70.50000W"},
        {90, -180, "90.00000N", "180.00000W"},
        {-0.000004, 0.000004, "0.00000S", "0.00000E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(latitudeText(c.lat), c.latitude);
        EXPECT_EQ(longitudeText(c.lon), c.longitude);
    }
}

TEST(DbFields, AFrameIsItsBytesInUpperCaseHexAndItsAddressEndsInASlash) {
    EXPECT_EQ(frameHex("AS1 hi\x7f"), "4153312068697F");
    EXPECT_EQ(frameHex(""), "");
    EXPECT_EQ(telemetryUrl(QUrl("https://db.satnogs.org")).toString(),
              "https://db.satnogs.org/api/telemetry/");
    EXPECT_EQ(telemetryUrl(QUrl("http://127.0.0.1:8000/db/")).toString(),
              "http://127.0.0.1:8000/db/api/telemetry/");
}

TEST(DbFields, AFormSpellsOutEveryByteAFormWouldReadOtherwise) {
    const QByteArray form = uploadForm({1, "QZ9+QZ/P&x", 1, 2, 0, "AS1"});
    EXPECT_TRUE(form.startsWith("noradID=1&source=QZ9%2BQZ%2FP%26x&timestamp=1970-01-01T00%3A00"
                                "%3A00.000Z&frame=415331&locator=longLat&longitude=2.00000E"
                                "&latitude=1.00000N&version="))
        << form.constData();
}

TEST(DbFields, OnlyBeaconLinesAreFoundInAFrameReadBack) {
    struct Case {
        QByteArray hex;
        std::vector<std::string> lines;
    };
    const auto hexOf = [](const char* text) { return QByteArray(text).toHex(); };
    const Case cases[] = {
        {hexOf("AS2 00 01 2A 0 0123 8F 0"), {"AS2 00 01 2A 0 0123 8F 0"}},
        {hexOf("AS1 HELLO\r\nAS3 1 0 1 1 8C 0\r\n"), {"AS1 HELLO", "AS3 1 0 1 1 8C 0"}},
        {hexOf("QZ1AA TEST 73"), {}},
        {hexOf("AS2 00 01 2A 0 0123 8F"), {}},   // a field short: the examiner finds it
        {hexOf("AS2 00 01 2A 0 01G3 8F 0"), {}}, // not hex where hex belongs
        {"41533", {}},                           // odd length
        {"4153 31", {}},                         // a blank inside
        {"C3A9", {}},                            // not ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.toStdString());
        EXPECT_EQ(beaconLinesOf(c.hex), c.lines);
    }
}

TEST(DbFields, ATelemetryPageIsReadOrRefusedWithTheReason) {
    const QUrl pageUrl("http://127.0.0.1:8000/api/telemetry/?satellite=5");
    std::optional<QUrl> next;
    std::vector<DbFrame> page;
    const kestavo::Failure read = readTelemetryPage(
        R"({"next": "http://127.0.0.1:8000/api/telemetry/?page=2", "results": [
            {"timestamp": "2025-12-18T07:03:55Z", "observer": "QZ1AA-JN49", "frame": "4153"}]})",
        {}, pageUrl, page, next);
    ASSERT_FALSE(read.failed()) << read.message();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].observer, "QZ1AA-JN49");
    EXPECT_EQ(page[0].frame, "4153");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->toString(), "http://127.0.0.1:8000/api/telemetry/?page=2");

    const struct {
        QByteArray json;
        const char* message; // the whole reason, as the import prints it after its own words
    } cases[] = {
        {R"([{"timestamp": "2025-12-18T07:03:55Z", "frame": "41)",
         "the telemetry list is not JSON (unterminated string)"},
        {R"({"detail": "Not found."})",
         "the telemetry list is neither a page of results nor an array of frames"},
        {R"([{"timestamp": "2025-12-18T07:03:55Z", "observer": "QZ1AA-JN49"}])",
         "a frame of the telemetry list has no timestamp or no frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const kestavo::Failure failure = readTelemetryPage(c.json, {}, pageUrl, page, next);
        EXPECT_TRUE(failure.failed());
        EXPECT_EQ(failure.reason, c.message);
        EXPECT_EQ(failure.message(), std::string("cannot read the telemetry list: ") + c.message);
        EXPECT_TRUE(page.empty()) << "nothing of a page refused";
    }
}

TEST(DbFields, SatnogsIniIsReadAndAKeyOthersMayReadIsRefused) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("satnogs.ini").toStdString();
    const auto write = [&](const QByteArray& text, mode_t mode) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    StationConfig config;
    EXPECT_FALSE(readStationConfig(path, config).failed()) << "no file, no settings";
    EXPECT_EQ(config.callsign, "");

    write("# mine\n[satnogs]\ncallsign = QZ9QZ\nlatitude = -33.5\nlongitude=151\n"
          "token = abc123\n",
          0600);
    const kestavo::Failure read = readStationConfig(path, config);
    ASSERT_FALSE(read.failed()) << read.message();
    EXPECT_EQ(config.callsign, "QZ9QZ");
    EXPECT_EQ(config.latitude, -33.5);
    EXPECT_EQ(config.longitude, 151);
    EXPECT_EQ(config.token, "abc123");

    const std::string chmod = ": make it yours alone with chmod 600 " + path;
    struct Bad {
        QByteArray text;
        mode_t mode;
        const char* why;
        std::string message; // the whole line kestavo_satnogs prints after its name
    };
    const Bad bad[] = {
        {"token = abc123\n", 0640, "others may read it (mode 0640)",
         path + " holds a SatNOGS DB key but others may read it (mode 0640)" + chmod},
        {"token = abc123\n", 0604, "others may read it (mode 0604)",
         path + " holds a SatNOGS DB key but others may read it (mode 0604)" + chmod},
        {"latitude = 91\n", 0644, "line 1: latitude needs decimal degrees",
         path + " line 1: latitude needs decimal degrees from -90 to 90"},
        {"longitude = -180.5\n", 0644, "line 1: longitude needs decimal degrees",
         path + " line 1: longitude needs decimal degrees from -180 to 180"},
        {"callsign QZ9QZ\n", 0644, "line 1: not a setting",
         path + " line 1: not a setting (name = value)"},
        {"\ncall = QZ9QZ\n", 0644, "line 2: unknown setting 'call'",
         path + " line 2: unknown setting 'call' (callsign, latitude, longitude or token)"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        write(b.text, b.mode);
        const kestavo::Failure failure = readStationConfig(path, config);
        const std::string error = failure.message();
        EXPECT_TRUE(failure.failed());
        EXPECT_TRUE(failure.subject.starts_with(path)) << failure.subject;
        EXPECT_NE(error.find(b.why), std::string::npos) << error;
        EXPECT_EQ(error.find("abc123"), std::string::npos);
        EXPECT_EQ(error, b.message);
        EXPECT_EQ(config.token, "") << "a key others may read is not kept";
    }
    write("callsign = QZ9QZ\n", 0644);
    EXPECT_FALSE(readStationConfig(path, config).failed()) << "no key, no secret to keep";
}
