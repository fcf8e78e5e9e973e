// satnogs.ini read line by line: what each way of writing a line gives, and the line a
// refused file is refused at. Every file read before the shared line reader reads the same;
// a heading with blanks within its brackets is accepted now.
#include "satnogs/station_config.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestavo::satnogs;

namespace {

std::string shown(std::string text) {
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at))
        text.replace(at, 1, "\\r");
    return text;
}

std::string degreesOf(const std::optional<double>& v) {
    return v ? QString::number(*v).toStdString() : "-";
}

// What reading `text` as satnogs.ini gives: the settings, or the failure said with the file
// named "satnogs.ini".
std::string readAs(const QByteArray& text) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("satnogs.ini").toStdString();
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly))
        return "cannot write the file";
    f.write(text);
    f.close();
    ::chmod(path.c_str(), 0600);
    StationConfig config;
    const kestavo::Failure failure = readStationConfig(path, config);
    if (failure.failed()) {
        std::string message = failure.message();
        const std::string folder = dir.path().toStdString() + '/';
        for (std::size_t at = message.find(folder); at != std::string::npos;
             at = message.find(folder))
            message.erase(at, folder.size());
        return message;
    }
    return shown("callsign=" + config.callsign + " latitude=" + degreesOf(config.latitude) +
                 " longitude=" + degreesOf(config.longitude) +
                 " token=" + config.token.toStdString());
}

} // namespace

TEST(StationConfig, EachWayOfWritingALineGivesItsSettingOrTheLineItIsRefusedAt) {
    struct Case {
        QByteArray text;
        std::string read;
    };
    const std::string unknownTail = "' (callsign, latitude, longitude or token)";
    const Case cases[] = {
        {"callsign = QZ9QZ\r\nlatitude = 1.5\r\n",
         "callsign=QZ9QZ latitude=1.5 longitude=- token="},
        {"[satnogs]\ncallsign=A\n", "callsign=A latitude=- longitude=- token="},
        {"[SatNOGS]\nlongitude = -2", "callsign= latitude=- longitude=-2 token="},
        {"  # a note\n\t; another\n\ncallsign = A\n", "callsign=A latitude=- longitude=- token="},
        {"CallSign = A\n", "callsign=A latitude=- longitude=- token="},
        {"callsign = A = B\n", "callsign=A = B latitude=- longitude=- token="},
        {"callsign = A # portable\n", "callsign=A # portable latitude=- longitude=- token="},
        {"callsign =\n", "callsign= latitude=- longitude=- token="},
        {"token = k1\n", "callsign= latitude=- longitude=- token=k1"},
        // A lone CR ends no line: it stays in the value, or in the comment it follows.
        {"callsign = A\rlatitude = 5\n", "callsign=A\\rlatitude = 5 latitude=- longitude=- token="},
        {"# a note\rcallsign = A\n", "callsign= latitude=- longitude=- token="},
        {"callsign = A\r\r\nlatitude = 2\n", "callsign=A latitude=2 longitude=- token="},
        {"[ satnogs ]\ncallsign = A\n", "callsign=A latitude=- longitude=- token="},
        {"[\tSATNOGS ]\ncallsign = A\n", "callsign=A latitude=- longitude=- token="},
        {"[other]\n", "satnogs.ini line 1: not a setting (name = value)"},
        {"[satnogs\n", "satnogs.ini line 1: not a setting (name = value)"},
        {"[satnogs] # mine\n", "satnogs.ini line 1: not a setting (name = value)"},
        {"[a = b]\n", "satnogs.ini line 1: unknown setting '[a" + unknownTail},
        {"\r\ncall = X\n", "satnogs.ini line 2: unknown setting 'call" + unknownTail},
        {"callsign = A\r\rcall = X\n", "callsign=A\\r\\rcall = X latitude=- longitude=- token="},
        {"a\r\r\n= x", "satnogs.ini line 1: not a setting (name = value)"},
        {"# a\r\r\n= x", "satnogs.ini line 2: unknown setting '" + unknownTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.text.toStdString()));
        EXPECT_EQ(readAs(c.text), c.read);
    }
}
