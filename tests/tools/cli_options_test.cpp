// The command lines' option reader: what becomes an option, a value, an operand or an error.
#include <gtest/gtest.h>

#include "tools/cli/cli_options.h"

#include <string>
#include <vector>

namespace {

using namespace kestavo::cli;

enum { Help, Format, Wpm };

constexpr Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Format, "--format", Takes::Value},
    {Wpm, "--wpm", Takes::Value},
};

// The words read, one string each: "id:value" for an option, the word itself for an operand.
std::vector<std::string> readAll(const std::vector<const char*>& words, std::string& error) {
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), words.begin(), words.end());
    const Parsed parsed = parse(int(argv.size()), argv.data(), kOptions);
    std::vector<std::string> got;
    for (const Arg& arg : parsed.args) {
        got.push_back(arg.id == kOperand ? std::string(arg.value)
                                         : std::to_string(arg.id) + ":" + std::string(arg.value));
    }
    error = parsed.failure.message();
    return got;
}

TEST(CliOptions, WordsBecomeOptionsValuesAndOperands) {
    const struct {
        std::vector<const char*> words;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, {}, ""},
        // Both ways of giving a value; an empty one after '=' is still a value.
        {{"--format", "csv", "--format=jsonl", "--format="}, {"1:csv", "1:jsonl", "1:"}, ""},
        {{"--wpm=abc", "--format=a=b"}, {"2:abc", "1:a=b"}, ""},
        // The next word is the value whatever it looks like.
        {{"--format", "--help", "--wpm", "-"}, {"1:--help", "2:-"}, ""},
        {{"--format", ""}, {"1:"}, ""},
        {{"-h", "--help"}, {"0:", "0:"}, ""},
        // Operands: "-", an empty word, and everything after the first "--".
        {{"-", "", "a", "--", "--help", "--", "-x", "--wpm=9"},
         {"-", "", "a", "--help", "--", "-x", "--wpm=9"},
         ""},
        // Reading stops at the first wrong word; what came before it is kept in order.
        {{"a", "--help", "--format"}, {"a", "0:"}, "--format needs a value"},
        {{"a", "--bogus", "--help"}, {"a"}, "unknown option '--bogus'"},
        // A name is matched whole, and only an option that takes a value takes one.
        {{"--formatx=csv"}, {}, "unknown option '--formatx=csv'"},
        {{"--form", "csv"}, {}, "unknown option '--form'"},
        {{"--help=yes"}, {}, "unknown option '--help=yes'"},
        {{"-h=1"}, {}, "unknown option '-h=1'"},
        {{"---"}, {}, "unknown option '---'"},
        {{"--=csv"}, {}, "unknown option '--=csv'"},
        {{"-x"}, {}, "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        std::string words;
        for (const char* w : c.words)
            words += std::string("[") + w + "]";
        std::string error;
        EXPECT_EQ(readAll(c.words, error), c.args) << words;
        EXPECT_EQ(error, c.error) << words;
    }
}

TEST(CliOptions, ArgNamesTheOptionAsDeclared) {
    const char* argv[] = {"prog", "-h", "--wpm=5"};
    const Parsed parsed = parse(3, argv, kOptions);
    ASSERT_EQ(parsed.args.size(), 2u);
    EXPECT_EQ(parsed.args[0].name, "-h");
    EXPECT_EQ(parsed.args[1].name, "--wpm");
}

} // namespace
