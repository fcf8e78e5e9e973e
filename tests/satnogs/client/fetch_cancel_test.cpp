// The fetch as a library call with its cancel flag, on the stand-in: set as the wait for the
// Network's hourly rate begins (the hour's requests used up by earlier runs), it ends the run
// at once with nothing sent and nothing counted, and the next run, the hour past, does the
// work. (The window's Cancel during downloads, throttles and hearings is tested on the window.)
#include "archive/time/utc_time.h"
#include "satnogs/fetch_run.h"
#include "satnogs/list_budget.h"
#include "tests/satnogs/client/fetch_support.h"

#include <QElapsedTimer>
#include <atomic>
#include <filesystem>
#include <fstream>

using namespace kestavo;
using namespace kestavo::satnogs::testing;

namespace {

// The run is to end within about a second of the flag; the test allows this much
// (milliseconds), far below the hour the wait would last.
constexpr qint64 kCancelBoundMs = 5000;

// How long ago the last of the earlier runs' list requests was made (milliseconds).
constexpr std::int64_t kLastRequestAgoMs = 60'000;

} // namespace

TEST_F(FetchTest, ACancelEndsTheWaitForTheHourlyRateAndCountsNothing) {
    serve(1, 20);
    ASSERT_TRUE(QDir().mkpath(cache().path()));
    const std::string budget = cache().filePath("list_requests").toStdString();
    {
        std::ofstream out(budget);
        const std::int64_t now = archive::nowUtcMs();
        for (int i = 0; i < satnogs::kAnonymousListsPerHour; ++i)
            out << now - kLastRequestAgoMs - i * 1000 << '\n';
    }
    std::atomic<bool> cancel{false};
    satnogs::FetchSettings settings;
    settings.network = QUrl(standin.url());
    settings.filter.noradId = kNorad;
    settings.cacheFolder = cache().path().toStdString();
    settings.cancel = &cancel;
    std::vector<std::string> notices;
    satnogs::FetchEvents events;
    events.notice = [&](const std::string& text) {
        notices.push_back(text);
        cancel = true;
    };

    QElapsedTimer took;
    took.start();
    const satnogs::FetchReport report =
        satnogs::fetchObservations(settings, *openArchive(), events);
    EXPECT_LT(took.elapsed(), kCancelBoundMs);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("keeping within the Network's hourly rate: waiting"))
        << notices[0];
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.failure.failed()) << report.failure.message();
    EXPECT_EQ(report.listed, 0);
    EXPECT_TRUE(standin.requestsTo("/api/observations/").isEmpty());
    std::ifstream in(budget);
    std::int64_t t = 0;
    int counted = 0;
    while (in >> t)
        ++counted;
    EXPECT_EQ(counted, satnogs::kAnonymousListsPerHour) << "the request not made is not counted";

    // The hour past, its requests forgotten: the next run does the work.
    std::filesystem::remove(budget);
    nextRun();
    EXPECT_EQ(framesOf(1).size(), 2u);
}
