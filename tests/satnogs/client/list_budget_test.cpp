// Keeping within the Network's hourly list rate: the wait before the next request, and the
// count kept from one run to the next.
#include "satnogs/list_budget.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestavo::satnogs;

TEST(WaitForRoom, WaitsOnlyWhenTheWindowIsFull) {
    constexpr std::int64_t kHour = kThrottleWindowMs;
    constexpr std::int64_t kNow = 10 * kHour;
    const struct {
        const char* what;
        std::vector<std::int64_t> earlier;
        int perWindow;
        std::int64_t wait;
    } cases[] = {
        {"none before", {}, 2, 0},
        {"room left", {kNow - 10}, 2, 0},
        {"full: until the oldest leaves the hour",
         {kNow - 1000, kNow - 10},
         2,
         kHour - 1000 + kWaitMarginMs},
        {"older ones do not count", {kNow - kHour, kNow - 2 * kHour, kNow - 5}, 2, 0},
        {"any order; the oldest of those that must leave",
         {kNow - 10, kNow - 3000, kNow - 2000},
         2,
         kHour - 2000 + kWaitMarginMs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(waitForRoom(c.earlier, c.perWindow, kHour, kNow), c.wait) << c.what;
}

TEST(ListBudget, TheCountOutlivesTheRun) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("sub/list_requests").toStdString();
    std::vector<std::int64_t> waits;
    const auto wait = [&](std::int64_t ms) {
        waits.push_back(ms);
        return true;
    };
    ListBudget(path, 2).take(wait);
    ListBudget(path, 2).take(wait);
    EXPECT_TRUE(waits.empty());
    ListBudget(path, 2).take(wait);
    ASSERT_EQ(waits.size(), 1u) << "the third request in the hour waits";
    EXPECT_GT(waits[0], kThrottleWindowMs - 60000);
}

TEST(ListBudget, AWaitGivenUpCountsNoRequest) {
    // A cancelled fetch gives the wait up and sends nothing: the next run must not wait for
    // a request that was never made.
    QTemporaryDir dir;
    const std::string path = dir.filePath("list_requests").toStdString();
    int waits = 0;
    const auto givesUp = [&](std::int64_t) {
        ++waits;
        return false;
    };
    EXPECT_TRUE(ListBudget(path, 1).take(givesUp));
    EXPECT_FALSE(ListBudget(path, 1).take(givesUp)) << "the hour's one request is taken";
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(ListBudget(path, 2).take(givesUp)) << "only one request was counted";
    EXPECT_EQ(waits, 1);
}
