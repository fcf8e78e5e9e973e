// Writes a beacon log of about the given number of megabytes (UTF-8, CR LF line ends).
//   make_beacon_log MEGABYTES OUTPUT
#include "bench/beacon_text.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_beacon_log MEGABYTES OUTPUT\n");
        return 2;
    }
    const long long bytes = std::atoll(argv[1]) * 1000 * 1000;
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    // About 28 bytes a line.
    const QByteArray text = kestavo::bench::beaconText(static_cast<int>(bytes / 28)).toUtf8();
    return out.write(text) == text.size() ? 0 : 1;
}
