// kestavo_satnogs fetch reading only the part of the list not yet settled: a second run
// reads fewer pages, an observation left unfinished (no audio yet, audio that could not be
// fetched) keeps the list from being settled past it until it is heard, observations of the
// last day are read again, and each filter has a settled span of its own.
#include "archive/time/utc_time.h"
#include "tests/satnogs/client/fetch_support.h"

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

// Three pages of 25: more than two, so that a run stopping early is seen.
constexpr int kObservations = 52;

// The oldest observations, on the list's last page (newest first).
constexpr int kOldId = 2;

constexpr std::int64_t kHourMs = 3'600'000;

const QString kQuietMedia = "quiet.ogg";

// A second of silence as Ogg Vorbis: heard at once, with no line in it.
QByteArray quietOgg() {
    constexpr double kRate = 8000;
    static const QByteArray bytes = oggBytes(std::vector<float>(8000, 0.0f), kRate);
    return bytes;
}

// Observation `id` starting at `startMs`, with the quiet audio or none.
QJsonObject quietObservation(int id, std::int64_t startMs, bool audio) {
    QJsonObject o = observation(
        id, 1, audio ? QJsonValue("/media/" + kQuietMedia) : QJsonValue(QJsonValue::Null));
    o["start"] = QString::fromStdString(archive::formatUtc(startMs).substr(0, 19) + "Z");
    o["end"] =
        QString::fromStdString(archive::formatUtc(startMs + kHourMs / 6).substr(0, 19) + "Z");
    return o;
}

// 2025-11-01 plus `id` times three hours: observation 1 the oldest.
std::int64_t startOf(int id) {
    return *archive::parseUtc("2025-11-01T00:00:00Z") + id * 3 * kHourMs;
}

class SettledListTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        standin.media(kQuietMedia, quietOgg());
    }

    // Observations 1 to `count`, each with audio but those in `without`.
    void serveMany(int count, const QList<int>& without = {}) {
        QJsonArray list;
        for (int id = 1; id <= count; ++id)
            list.append(quietObservation(id, startOf(id), !without.contains(id)));
        standin.observations(list);
    }

    // A run's list requests, its status checked.
    qsizetype pagesRead(const QStringList& args = {}, int status = 0) {
        const qsizetype before = standin.requestsTo("/api/observations/").size();
        const Result r = fetch(QStringList{"--jobs", "4"} + args);
        EXPECT_EQ(r.status, status) << r.err.toStdString();
        return standin.requestsTo("/api/observations/").size() - before;
    }
};

} // namespace

TEST_F(SettledListTest, ASecondRunReadsOnlyThePageWithWhatIsNew) {
    serveMany(kObservations);
    EXPECT_EQ(pagesRead(), 3);
    EXPECT_EQ(pagesRead(), 1) << "nothing new: the first page reaches the settled span";

    standin.observations({quietObservation(kObservations + 1, startOf(kObservations + 1), true)});
    const qsizetype before = standin.requestsTo("/api/observations/").size();
    const Result r = fetch();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(standin.requestsTo("/api/observations/").size() - before, 1);
    EXPECT_TRUE(r.out.endsWith("25 observations listed: 1 heard (0 lines, 0 new frames), 24 "
                               "heard before, 0 without audio yet, 0 left to try again\n"))
        << r.out.toStdString();
    EXPECT_EQ(kept(kObservations + 1)->state, archive::ObservationState::Heard);
}

TEST_F(SettledListTest, AnObservationLeftUnfinishedIsReadAgainUntilItIsHeard) {
    const struct {
        const char* what;
        bool noAudio;
        bool badAudio;
        int firstStatus;
    } cases[] = {
        {"no audio yet", true, false, 0},
        {"audio that could not be fetched", false, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin.reset();
        standin.media(kQuietMedia, quietOgg());
        QFile::remove(archivePath());
        serveMany(kObservations, c.noAudio ? QList<int>{kOldId} : QList<int>{});
        if (c.badAudio) {
            // The old one's audio of its own, served as a web page the first time.
            QJsonObject old = quietObservation(kOldId, startOf(kOldId), true);
            old["payload"] = "/media/old.ogg";
            standin.observations({old});
            standin.media("old.ogg", quietOgg());
            standin.fault({{"path", "/media/old.ogg"}, {"kind", "html"}, {"times", 1}});
        }
        EXPECT_EQ(pagesRead({}, c.firstStatus), 3);
        EXPECT_FALSE(kept(kOldId) && kept(kOldId)->state == archive::ObservationState::Heard);

        if (c.noAudio)
            serveMany(kObservations);
        EXPECT_EQ(pagesRead(), 3) << "read down to the unfinished one again";
        ASSERT_TRUE(kept(kOldId));
        EXPECT_EQ(kept(kOldId)->state, archive::ObservationState::Heard);
        EXPECT_EQ(pagesRead(), 1) << "settled once it is heard";
    }
}

TEST_F(SettledListTest, ObservationsOfTheLastDayAreReadAgain) {
    // Two pages of passes that began within the last day: their audio or status may change.
    const std::int64_t now = archive::nowUtcMs();
    QJsonArray list;
    for (int id = 1; id <= 27; ++id)
        list.append(quietObservation(id, now - 20 * kHourMs + id * kHourMs / 2, true));
    standin.observations(list);
    EXPECT_EQ(pagesRead(), 2);
    EXPECT_EQ(pagesRead(), 2);
}

TEST_F(SettledListTest, EachFilterHasASettledSpanOfItsOwn) {
    serveMany(kObservations);
    const struct {
        QStringList args;
        qsizetype pages;
    } runs[] = {
        {{}, 3},
        {{"--station", "42"}, 3},
        {{"--status", "good"}, 3},
        {{"--station", "42"}, 1},
        {{}, 1},
        {{"--relist"}, 3},
        {{}, 1},
    };
    for (const auto& run : runs)
        EXPECT_EQ(pagesRead(run.args), run.pages) << run.args.join(' ').toStdString();
}

TEST_F(SettledListTest, ASinceBeyondTheSettledSpanReadsTheWholeWindow) {
    serveMany(kObservations);
    const QString middle = QString::fromStdString(archive::formatUtc(startOf(30)));
    EXPECT_EQ(pagesRead({"--since", middle}), 1) << "23 observations";
    EXPECT_EQ(pagesRead(), 3) << "older than the span settled";
    EXPECT_EQ(pagesRead(), 1);
    EXPECT_EQ(pagesRead({"--since", middle}), 1);
}
