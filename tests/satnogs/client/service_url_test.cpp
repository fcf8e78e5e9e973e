// Addresses on a SatNOGS service: where an API key may go.
#include "satnogs/service_url.h"

#include <gtest/gtest.h>

namespace {

using kestavo::satnogs::keyMayGoTo;

TEST(ServiceUrl, AKeyGoesOnlyOverHttpsOrToThisMachine) {
    const struct {
        const char* url;
        bool mayGo;
    } cases[] = {
        {"https://network.satnogs.org", true},
        {"HTTPS://db.satnogs.org/", true},
        {"http://127.0.0.1:8000/", true},
        {"http://127.5.6.7/", true},
        {"http://localhost:8080", true},
        {"http://LocalHost/", true},
        {"http://[::1]:8000/", true},
        {"http://network.satnogs.org", false},    // the real service, in the clear
        {"http://192.168.1.5:8000/", false},      // a machine on the LAN
        {"http://127.0.0.1.example.org/", false}, // a name that only starts like loopback
        {"http://localhost.example.org/", false},
        {"ftp://127.0.0.1/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyMayGoTo(QUrl(QString::fromLatin1(c.url))), c.mayGo) << c.url;
}

} // namespace
