// The values the command lines' options take: what is read, what is refused, and the messages.
#include <gtest/gtest.h>

#include "tools/cli/option_values.h"

#include <optional>
#include <string>

namespace {

using namespace kestavo::cli;

TEST(OptionValues, NumbersAreReadWholeAndWithinTheirRange) {
    const struct {
        const char* text;
        std::optional<double> number; // within [8, 40]
        std::optional<int> whole;     // within [0, 28]
    } cases[] = {
        {"8", 8, 8},
        {"40", 40, std::nullopt},
        {"28", 28, 28},
        {"0", std::nullopt, 0},
        {"00", std::nullopt, 0},
        {"18.5", 18.5, std::nullopt},
        {"1e1", 10, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 18", std::nullopt, std::nullopt},
        {"+18", std::nullopt, std::nullopt},
        {"18x", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"7.99", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberIn(c.text, 8, 40), c.number) << '[' << c.text << ']';
    }
    // A whole number is digits only: "1e1" and "7.99" are not one.
    for (const auto& c : cases) {
        EXPECT_EQ(wholeNumberIn(c.text, 0, 28), c.whole) << '[' << c.text << ']';
    }
}

TEST(OptionValues, TimesAndFormats) {
    EXPECT_EQ(utcTime("1970-01-02"), 86400000);
    EXPECT_EQ(utcTime("1970-01-01T02:00:00+02:00"), 0);
    for (const char* wrong : {"", "yesterday", "2024-13-01", "2024-05-01T25:00:00Z"})
        EXPECT_EQ(utcTime(wrong), std::nullopt) << wrong;
    EXPECT_EQ(rowFormat("csv"), kestavo::RowFormat::Csv);
    EXPECT_EQ(rowFormat("jsonl"), kestavo::RowFormat::Jsonl);
    for (const char* wrong : {"", "CSV", "json", " csv", "jsonl "})
        EXPECT_EQ(rowFormat(wrong), std::nullopt) << wrong;
}

TEST(OptionValues, MessagesNameTheOptionAndItsValue) {
    const Arg wpm{0, "--wpm", "fast"};
    EXPECT_EQ(needs(wpm, numberFromTo(8, 40)), "--wpm needs a number from 8 to 40, not 'fast'");
    EXPECT_EQ(numberFromTo(0.001, 1e7), "a number from 0.001 to 1e+07");
    EXPECT_EQ(needs({0, "--since", ""}, kUtcTimeNeeded),
              "--since needs a UTC time such as 2024-05-01T12:00:00Z, not ''");
    EXPECT_EQ(unknownFormat({0, "--format", "xml"}), "unknown format 'xml'");
}

} // namespace
