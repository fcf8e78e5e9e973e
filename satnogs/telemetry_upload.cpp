// Writing a frame's upload form.
#include "satnogs/telemetry_upload.h"

#include "archive/time/utc_time.h"
#include "satnogs/service_url.h"

#include <cmath>
#include <cstdio>

namespace kestavo::satnogs {

namespace {

std::string degreesText(double degrees, char positive, char negative) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f%c", std::fabs(degrees),
                  degrees < 0 ? negative : positive);
    return text;
}

} // namespace

QUrl telemetryUrl(const QUrl& db) {
    return underRoot(db, "api/telemetry/");
}

std::string frameHex(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string latitudeText(double degrees) {
    return degreesText(degrees, 'N', 'S');
}

std::string longitudeText(double degrees) {
    return degreesText(degrees, 'E', 'W');
}

QByteArray uploadForm(const Upload& u) {
    QByteArray form;
    const auto add = [&](const char* name, const std::string& value) {
        if (!form.isEmpty())
            form += '&';
        // Every byte but the unreserved ones percent-encoded: a form reads '+' as a blank.
        form += QByteArray(name) + '=' + QByteArray::fromStdString(value).toPercentEncoding();
    };
    add("noradID", std::to_string(u.noradId));
    add("source", u.callsign);
    add("timestamp", archive::formatUtc(u.timestampMs));
    add("frame", frameHex(u.text));
    add("locator", "longLat");
    add("longitude", longitudeText(u.longitude));
    add("latitude", latitudeText(u.latitude));
    add("version", KESTAVO_VERSION);
    return form;
}

} // namespace kestavo::satnogs
