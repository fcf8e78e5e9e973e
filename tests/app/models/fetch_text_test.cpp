// What the window says of a SatNOGS fetch, and the NORAD id as the operator types it.
#include "app/models/fetch_text.h"

#include <gtest/gtest.h>

using namespace kestavo;

TEST(FetchText, ProgressWhileListingThenObservationsDone) {
    satnogs::FetchProgress p;
    p.listed = 25;
    EXPECT_EQ(fetchProgressText(p), "Listing observations… 25 so far");
    p.toHear = 10;
    p.done = 3;
    p.heard = 2;
    p.frames = 14;
    EXPECT_EQ(fetchProgressText(p), "3 of 10 observations done: 2 heard, 14 new frames");
    const std::pair<double, QString> lefts[] = {{0.2, "1 s"}, {119, "119 s"}, {121, "3 min"}};
    for (const auto& [seconds, text] : lefts) {
        p.secondsLeft = seconds;
        EXPECT_EQ(fetchProgressText(p),
                  "3 of 10 observations done: 2 heard, 14 new frames; about " + text + " left");
    }
}

TEST(FetchText, OutcomeDoneStoppedOrFailed) {
    satnogs::StoppableFetch f;
    f.report.listed = 5;
    f.report.heard = 2;
    f.report.newFrames = 9;
    f.report.alreadyHeard = 1;
    f.report.noAudioYet = 1;
    f.report.failed = 1;
    EXPECT_EQ(fetchOutcomeText(f), "SatNOGS: 5 observations listed, 2 heard (9 new frames), 1 "
                                   "heard before, 1 without audio yet, 1 left to try again.");
    f.report.failure = {"cannot list", "the observations", "HTTP 500"};
    EXPECT_EQ(fetchOutcomeText(f), "SatNOGS fetch failed: cannot list the observations: HTTP 500");
    f.report.stopped = true;
    f.progress.heard = 1;
    f.progress.frames = 4;
    EXPECT_EQ(fetchOutcomeText(f), "SatNOGS fetch stopped: 1 observations heard, 4 new frames "
                                   "filed; the rest is fetched next time.");
}

TEST(FetchText, NoradIdsAreDigitsInRange) {
    const std::pair<QString, std::optional<int>> cases[] = {
        {"25544", 25544},
        {" 99999 ", 99999},
        {"1", 1},
        {"999999999", 999999999},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"12a", std::nullopt},
        {"1e5", std::nullopt},
        {"1000000000", std::nullopt},
        {"+7", std::nullopt},
    };
    for (const auto& [text, norad] : cases)
        EXPECT_EQ(parseNorad(text), norad) << text.toStdString();
}
