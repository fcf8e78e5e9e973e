// Addresses on a SatNOGS service: the roots taken, from an option or the environment, and
// where an API key may go.
#include "satnogs/fetch_stop.h"
#include "satnogs/service_url.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using kestavo::satnogs::keyMayGoTo;
using kestavo::satnogs::networkRootFromEnvironment;
using kestavo::satnogs::serviceRoot;

// Addresses a service's root may not be: each would send the requests, or a user's name and
// password, somewhere the operator did not mean.
const char* const kNoRoots[] = {
    "",
    "network.satnogs.org",            // no scheme
    "ftp://network.satnogs.org",      // not http
    "http:///api/",                   // no host
    "https://me@network.satnogs.org", // a user
    "https://me:pw@network.satnogs.org",
    "https://network.satnogs.org/?x=1", // a query
    "https://network.satnogs.org/#top", // a fragment
    "https://network.satnogs.org/%zz",  // a malformed escape
    "https://network satnogs.org/",
};

TEST(ServiceUrl, ARootIsAnHttpOrHttpsAddressWithAHostAndNothingAfterItsPath) {
    for (const char* root : {"https://network.satnogs.org", "http://127.0.0.1:8000/",
                             "https://mirror.example/satnogs/"})
        EXPECT_EQ(serviceRoot(QString::fromLatin1(root)), QUrl(QString::fromLatin1(root))) << root;
    for (const char* text : kNoRoots)
        EXPECT_FALSE(serviceRoot(QString::fromLatin1(text))) << text;
}

TEST(ServiceUrl, TheEnvironmentsNetworkIsTakenAsAnOptionsElseTheNetworkItself) {
    const QUrl network(QStringLiteral("https://network.satnogs.org"));
    ::unsetenv("KESTAVO_SATNOGS_NETWORK");
    EXPECT_EQ(networkRootFromEnvironment(), network);
    ::setenv("KESTAVO_SATNOGS_NETWORK", "http://127.0.0.1:8000", 1);
    EXPECT_EQ(networkRootFromEnvironment(), QUrl(QStringLiteral("http://127.0.0.1:8000")));
    for (const char* text : kNoRoots) {
        ::setenv("KESTAVO_SATNOGS_NETWORK", text, 1);
        EXPECT_EQ(networkRootFromEnvironment(), network) << text;
    }
    ::unsetenv("KESTAVO_SATNOGS_NETWORK");
}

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
