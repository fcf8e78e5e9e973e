// The command lines' exit statuses and the failure they say on standard error.
#include "tools/cli/exit_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace kestavo::cli;

// What `write` puts on standard error, caught in a temporary file.
std::string standardErrorOf(const std::function<void()>& write) {
    std::fflush(stderr);
    std::FILE* caught = std::tmpfile();
    EXPECT_NE(caught, nullptr);
    if (!caught)
        return {};
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(caught), STDERR_FILENO);
    write();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(caught);
    for (int c; (c = std::fgetc(caught)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(caught);
    return text;
}

TEST(ExitStatus, StatusesAreTheOnesTheHelpTextsState) {
    EXPECT_EQ(kFailed, 1);
    EXPECT_EQ(kWrongOption, 2);
    EXPECT_EQ(kOutputFailed, 3);
    EXPECT_EQ(kLeftForNextRun, 4);
    EXPECT_EQ(kSomeRefused, 5);
}

TEST(ExitStatus, FailureIsOneLineNamedByTheProgram) {
    const std::string longMessage(20000, 'x');
    const struct {
        std::string_view program;
        std::string_view message;
        std::string said;
    } cases[] = {
        {"kestavo_decode", "cannot read missing.txt: No such file or directory",
         "kestavo_decode: cannot read missing.txt: No such file or directory\n"},
        {"kestavo_satnogs", "", "kestavo_satnogs: \n"},
        // Only the views' own bytes, though they run on.
        {std::string_view("kestavo_listenXYZ", 14), std::string_view("no sound input!!", 14),
         "kestavo_listen: no sound input\n"},
        // Longer than any buffer the stream keeps.
        {"nconvert", longMessage, "nconvert: " + longMessage + "\n"},
    };
    for (const auto& c : cases) {
        int status = 0;
        EXPECT_EQ(standardErrorOf([&] { status = fail(c.program, c.message); }), c.said)
            << c.program;
        EXPECT_EQ(status, kFailed);
        EXPECT_EQ(standardErrorOf([&] { say(c.program, c.message); }), c.said) << c.program;
    }
}

} // namespace
