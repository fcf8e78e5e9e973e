// The settled span of an observation list: where a run may stop reading (only when the span
// reaches back as far as the run's --since), and what a run settles, joined with what was
// kept and never past an observation it left unfinished.
#include "satnogs/list_settling.h"

#include <gtest/gtest.h>

using namespace kestavo;
using namespace kestavo::satnogs;
using archive::SettledSpan;

namespace {

// As the start of a span, no value means no lower bound: the list is settled from its oldest
// observation on.
constexpr std::optional<std::int64_t> kBeginning = std::nullopt;

// Spans are shown as text such as "[10, 50)" or "[beginning, 50)": the start belongs to the span,
// the end does not.
std::string show(const std::optional<SettledSpan>& span) {
    if (!span)
        return "none";
    return "[" + (span->fromMs ? std::to_string(*span->fromMs) : std::string("beginning")) + ", " +
           std::to_string(span->toMs) + ")";
}

} // namespace

TEST(StopBelow, OnlyWhenTheKeptSpanReachesBackAsFarAsTheRun) {
    const struct {
        std::optional<SettledSpan> kept;
        std::optional<std::int64_t> since;
        // No value here means that the run may not stop early. With [10, 50) kept, a run since 5
        // still has 5 to 10 to read and gets none, while one since 10 stops at 50. A run without a
        // since reaches back to the beginning, so only a span from the beginning lets it stop.
        std::optional<std::int64_t> stop;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {SettledSpan{kBeginning, 50}, std::nullopt, 50},
        {SettledSpan{kBeginning, 50}, 20, 50},
        {SettledSpan{10, 50}, std::nullopt, std::nullopt}, // the run reaches further back
        {SettledSpan{10, 50}, 5, std::nullopt},
        {SettledSpan{10, 50}, 10, 50},
        {SettledSpan{10, 50}, 70, 50},
    };
    for (const auto& c : cases) {
        ListFilter filter;
        filter.sinceMs = c.since;
        EXPECT_EQ(stopBelow(c.kept, filter), c.stop)
            << show(c.kept) << " since " << c.since.value_or(-1);
    }
}

TEST(SettledAfter, WhatWasReadJoinedWithWhatWasKeptNeverPastAnUnfinishedObservation) {
    const struct {
        const char* what;
        std::optional<SettledSpan> kept;
        // The oldest time read, then the --until bound; an empty one leaves that side open.
        ReadSpan read;
        // Everything before this time is finished, so the result ends here at the latest: 40 cuts
        // a kept span that ran to 50 back to 40.
        std::int64_t doneBefore;
        // Read and kept spans join only where they meet. Read from 41 with kept up to 50 gives one
        // span from the beginning, but read from 60 leaves 50 to 60 unread, so the kept span gives
        // way to [60, 100). A read ending at 45 inside the kept span does not shorten it.
        std::optional<SettledSpan> settled;
    } cases[] = {
        {"the whole list, all heard", std::nullopt, {}, 100, SettledSpan{kBeginning, 100}},
        {"from --since", std::nullopt, {10, {}}, 100, SettledSpan{10, 100}},
        {"unfinished at the oldest read", std::nullopt, {10, {}}, 10, std::nullopt},
        {"stopped in the kept span",
         SettledSpan{kBeginning, 50},
         {41, {}},
         100,
         SettledSpan{kBeginning, 100}},
        {"an unfinished one found in the kept span",
         SettledSpan{kBeginning, 50},
         {41, {}},
         40,
         SettledSpan{kBeginning, 40}},
        {"unfinished above the kept span",
         SettledSpan{kBeginning, 50},
         {41, {}},
         70,
         SettledSpan{kBeginning, 70}},
        {"read further back than kept", SettledSpan{10, 50}, {5, {}}, 100, SettledSpan{5, 100}},
        {"a gap above the kept span",
         SettledSpan{kBeginning, 50},
         {60, {}},
         100,
         SettledSpan{60, 100}},
        {"--until inside the kept span",
         SettledSpan{kBeginning, 50},
         {31, 45},
         100,
         SettledSpan{kBeginning, 50}},
        {"--until, unfinished below it",
         std::nullopt,
         {kBeginning, 45},
         20,
         SettledSpan{kBeginning, 20}},
        {"--until, all heard", std::nullopt, {kBeginning, 45}, 100, SettledSpan{kBeginning, 45}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(settledAfter(c.kept, c.read, c.doneBefore)), show(c.settled)) << c.what;
}

TEST(SettledListName, AListOfItsOwnForEachFilterButNotForItsTimeBounds) {
    const QUrl network("https://network.example");
    ListFilter any;
    any.noradId = 99999;
    ListFilter bounded = any;
    bounded.sinceMs = 1;
    bounded.untilMs = 2;
    ListFilter station = any;
    station.station = 42;
    ListFilter status = any;
    status.status = "good";
    // Time bounds choose a part of the same list, so a bounded run has to find the span an
    // unbounded one kept.
    EXPECT_EQ(settledListName(network, bounded), settledListName(network, any));
    EXPECT_NE(settledListName(network, station), settledListName(network, any));
    EXPECT_NE(settledListName(network, status), settledListName(network, any));
    EXPECT_NE(settledListName(network, status), settledListName(network, station));
    // The server's address counts too: what is settled on one says nothing of another.
    EXPECT_NE(settledListName(QUrl("http://127.0.0.1:8000"), any), settledListName(network, any));
}
