// The command lines' standard output when it is closed: its number stays taken by a
// descriptor that cannot be written, so that writing fails whatever the program opens later.
#include "tools/cli/standard_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using namespace kestavo::cli;

TEST(StandardOutput, ClosedStaysUnwritableWhateverIsOpenedLater) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ::close(STDOUT_FILENO);
    holdClosedStandardOutput();
    // An event descriptor, as an event loop opens one, must take another number.
    const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const bool written = writeStandardOutput("cwin\tcwin\n");
    const int status = printed("kestavo_listen " KESTAVO_VERSION "\n");
    ::close(event);
    // Standard output back before the checks, which report on it.
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_NE(event, STDOUT_FILENO);
    EXPECT_FALSE(written);
    EXPECT_EQ(status, kOutputFailed);
}

TEST(StandardOutput, OpenIsLeftAsItIs) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    ASSERT_NE(flags, -1);
    holdClosedStandardOutput();
    EXPECT_EQ(::fcntl(STDOUT_FILENO, F_GETFL), flags);
}

} // namespace
