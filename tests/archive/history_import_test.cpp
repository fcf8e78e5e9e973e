// A telemetry CSV read back into archive lines: a text that cannot be read is a failure that
// names the input, and says why in the words kestavo_history --import prints.
#include "archive/history/history_import.h"

#include <gtest/gtest.h>

using namespace kestavo;

namespace {

constexpr const char* kHeader = "time,kind,frame,channel,value\r\n";

TEST(HistoryImport, TextThatCannotBeReadIsAFailureSayingWhy) {
    const std::string header = kHeader;
    const struct {
        std::string csv;
        std::string reason;
    } cases[] = {
        {"", "the file is empty"},
        {"\xEF\xBB\xBF", "the file is empty"},
        {"kind,frame,channel,value\r\nAS2,1,3,3.91\r\n",
         "the file has no time column (add one, UTC, e.g. 2024-05-01T12:00:00Z, to tell when "
         "each frame was heard)"},
        {"time,kind,frame,channel\r\n", "the file has no value column"},
        {header + "yesterday,AS2,1,3,3.91\r\n", "line 2: 'yesterday' is not a UTC time"},
        {header + "2024-05-01T12:00:00Z,AS9,1,3,3.91\r\n",
         "line 2: 'AS9' is not a kind AS1 to AS5"},
        {header + "\r\n2024-05-01T12:00:00Z,AS2,1,99,1\r\n",
         "line 3: '99' is not a channel of AS2"},
        {header + "2024-05-01T12:00:00Z,AS2,1,3,x\r\n", "line 2: 'x' is not a number"},
    };
    for (const auto& c : cases) {
        std::vector<archive::LineInput> lines;
        const Failure failure = readTelemetryCsv(c.csv, "pass.csv", lines);
        EXPECT_EQ(failure.what, "cannot import") << c.csv;
        EXPECT_EQ(failure.subject, "pass.csv") << c.csv;
        EXPECT_EQ(failure.reason, c.reason) << c.csv;
    }
}

TEST(HistoryImport, TextThatCanBeReadIsNoFailure) {
    std::vector<archive::LineInput> lines;
    const Failure failure = readTelemetryCsv(
        std::string(kHeader) + "2024-05-01T12:00:00Z,AS2,1,3,3.91\r\n", "pass.csv", lines);
    EXPECT_FALSE(failure.failed()) << failure.message();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].sourceName, "pass.csv");
    EXPECT_EQ(lines[0].source, archive::SourceKind::Import);
}

} // namespace
