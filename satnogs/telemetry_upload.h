// One frame as SatNOGS DB takes it from a station (a form POSTed to <db>/api/telemetry/):
// the fields and the forms their values are written in.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestavo::satnogs {

/// A frame heard by the operator's station, and who and where that station is.
struct Upload {
    int noradId = 0;
    std::string callsign;
    double latitude = 0;  ///< decimal degrees, north positive
    double longitude = 0; ///< decimal degrees, east positive
    std::int64_t timestampMs = 0;
    std::string text; ///< the line as heard
};

/// <db>/api/telemetry/, the trailing slash included (without it the server's redirect
/// would turn the POST into a GET and the frame would be lost).
QUrl telemetryUrl(const QUrl& db);

/// The bytes of `text` as upper-case hex without blanks: "AS1" gives "415331".
std::string frameHex(std::string_view text);

/// "49.73145N", "33.86000S": five decimals (about a metre), no sign.
std::string latitudeText(double degrees);

/// "8.95564E", "70.00000W".
std::string longitudeText(double degrees);

/// The form-encoded body: noradID, source, timestamp (YYYY-MM-DDTHH:MM:SS.mmmZ), frame,
/// locator=longLat, longitude, latitude and version (the program's).
QByteArray uploadForm(const Upload& u);

} // namespace kestavo::satnogs
