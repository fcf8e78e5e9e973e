// Reading the Network's observation list: the first page's exact query, the items read from a
// page (and the pages refused), the next link in a Link header, and which links are followed.
#include "satnogs/observation_list.h"

#include <gtest/gtest.h>

using namespace kestavo::satnogs;

namespace {

constexpr std::int64_t kMay1 = 1714521600000; // 2024-05-01T00:00:00Z

ListFilter satellite(int norad) {
    ListFilter f;
    f.noradId = norad;
    return f;
}

ListFilter everyFilter() {
    ListFilter f = satellite(7);
    f.sinceMs = kMay1;
    f.untilMs = kMay1 + 86400500;
    f.station = 42;
    f.status = "good";
    return f;
}

} // namespace

TEST(ListUrl, TheFilterBecomesTheQueryOnTheSlashedPath) {
    const struct {
        const char* network;
        ListFilter filter;
        const char* url;
    } cases[] = {
        {"https://network.satnogs.org", satellite(99999),
         "https://network.satnogs.org/api/observations/?norad_cat_id=99999&transmitter_mode=CW"},
        {"http://127.0.0.1:8000/", everyFilter(),
         "http://127.0.0.1:8000/api/observations/?norad_cat_id=7&transmitter_mode=CW"
         "&start=2024-05-01T00:00:00Z&start__lt=2024-05-02T00:00:00Z&ground_station=42"
         "&status=good"},
        {"http://host/sub", satellite(1),
         "http://host/sub/api/observations/?norad_cat_id=1"
         "&transmitter_mode=CW"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listUrl(QUrl(c.network), c.filter).toString().toStdString(), c.url);
}

TEST(ReadPage, ItemsWithTheirAudioAndStation) {
    const QByteArray json = R"([
        {"id": 3, "start": "2025-12-20T07:03:55Z", "end": "2025-12-20T07:11:55Z",
         "norad_cat_id": 99999, "ground_station": 42, "station_name": "home",
         "station_lat": 49.7, "station_lng": 8.9, "station_alt": 120,
         "payload": "https://media.example/satnogs_3_2025-12-20T07-03-55.ogg",
         "archived": true, "archive_url": "https://archive.example/3.ogg"},
        {"id": 2, "start": "2025-12-19T07:03:55Z", "end": "2025-12-19T07:11:55Z",
         "norad_cat_id": 99999, "ground_station": null, "payload": null,
         "archived": true, "archive_url": "https://archive.example/2.ogg"},
        {"id": 1, "start": "2025-12-18T07:03:55Z", "end": "2025-12-18T07:11:55Z",
         "norad_cat_id": 99999, "payload": null, "archived": false, "archive_url": null}
    ])";
    std::vector<NetworkObservation> page;
    const kestavo::Failure failure = readPage(json, 99999, page);
    ASSERT_FALSE(failure.failed()) << failure.message();
    ASSERT_EQ(page.size(), 3u);
    const NetworkObservation& o = page[0];
    EXPECT_EQ(o.id, 3);
    EXPECT_EQ(o.endMs - o.startMs, 480000);
    EXPECT_EQ(o.station, 42);
    EXPECT_EQ(o.stationName, "home");
    EXPECT_EQ(o.stationAlt, 120);
    EXPECT_EQ(o.audio.toString(), "https://media.example/satnogs_3_2025-12-20T07-03-55.ogg")
        << "the payload first";
    EXPECT_EQ(page[1].audio.toString(), "https://archive.example/2.ogg")
        << "else the archive link of an archived observation";
    EXPECT_FALSE(page[1].station);
    EXPECT_TRUE(page[2].audio.isEmpty()) << "no audio yet";
}

TEST(ReadPage, PagesRefusedWithTheReason) {
    const struct {
        QByteArray json;
        const char* says;
        const char* message; // the whole reason, as the fetch prints it after its own words
    } cases[] = {
        {R"([{"id": 1, "start": "2025-12-18T07:03:55Z", "end": "2025-12-18T07:)", "not JSON",
         "the observation list is not JSON (unterminated string at byte 67)"},
        {R"({"detail": "Not found."})", "not a JSON array",
         "the observation list is not a JSON array of observations"},
        {R"([{"id": 1, "end": "2025-12-18T07:11:55Z", "norad_cat_id": 5}])", "no id, start",
         "an item of the observation list has no id, start or end"},
        {R"([{"id": 1, "start": "2025-12-18T07:03:55Z", "end": "2025-12-18T07:11:55Z",
              "norad_cat_id": 25544}])",
         "observation 1 of another satellite (NORAD 25544) when asked for 5",
         "the Network listed observation 1 of another satellite (NORAD 25544) when asked for 5"},
        {R"([{"id": 1, "start": "2025-12-18T07:03:55Z", "end": "2025-12-18T07:11:55Z"}])",
         "(NORAD unknown)",
         "the Network listed observation 1 of another satellite (NORAD unknown) when asked "
         "for 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.constData());
        std::vector<NetworkObservation> page{NetworkObservation()};
        const kestavo::Failure failure = readPage(c.json, 5, page);
        EXPECT_TRUE(failure.failed());
        EXPECT_NE(failure.reason.find(c.says), std::string::npos) << failure.reason;
        EXPECT_EQ(failure.reason, c.message);
        EXPECT_EQ(failure.message(), std::string("cannot list the observations: ") + c.message);
        EXPECT_TRUE(page.empty()) << "nothing of a page refused";
    }
}

TEST(NextLink, OnlyTheNextRelationResolvedAgainstThePage) {
    const QUrl page("http://127.0.0.1:8000/api/observations/?norad_cat_id=5");
    const struct {
        QByteArray header;
        const char* next; // empty for none
    } cases[] = {
        {R"(<http://127.0.0.1:8000/api/observations/?cursor=cD0y&norad_cat_id=5>; rel="next")",
         "http://127.0.0.1:8000/api/observations/?cursor=cD0y&norad_cat_id=5"},
        {R"(<http://h/p?cursor=a>; rel="prev", <http://h/n?cursor=b>; rel="next")",
         "http://h/n?cursor=b"},
        {R"(<http://h/p?cursor=a>; rel="prev")", ""},
        {R"(</api/observations/?cursor=x>; rel=next)",
         "http://127.0.0.1:8000/api/observations/?cursor=x"},
        {R"(<http://h/n>; title="next page"; rel="prev next")", "http://h/n"},
        {R"(<http://h/n>; title="next")", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto next = nextLink(c.header, page);
        EXPECT_EQ(next ? next->toString().toStdString() : "", c.next) << c.header.constData();
    }
}

TEST(SameOrigin, SchemeHostAndPortMustAllMatch) {
    const QUrl network("http://127.0.0.1:8000");
    EXPECT_TRUE(sameOrigin(QUrl("http://127.0.0.1:8000/api/observations/?cursor=x"), network));
    EXPECT_TRUE(sameOrigin(QUrl("https://Network.example/a"), QUrl("https://network.example:443")));
    EXPECT_FALSE(sameOrigin(QUrl("http://other-host.invalid/api/observations/"), network));
    EXPECT_FALSE(sameOrigin(QUrl("https://127.0.0.1:8000/"), network));
    EXPECT_FALSE(sameOrigin(QUrl("http://127.0.0.1:8001/"), network));
}
