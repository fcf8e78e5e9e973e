// Running archive work in a child process, for the tests of two writers at once, a writer
// killed mid-stream, and permissions that root would pass over.
#pragma once

#include "archive/telemetry_archive.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kestavo::archive::testing {

/// Starts `work(pipeWriteEnd)` in a forked child that ends without running the test's
/// destructors; gives its pid and the read end of a pipe from it.
inline pid_t startChild(const std::function<void(int)>& work, int& readEnd) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        work(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    readEnd = fds[0];
    return pid;
}

/// Waits for a child; true when it ended normally with status 0.
inline bool childSucceeded(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Opens the archive and stores one line in a child running as an ordinary user (nobody)
/// when the tests run as root, for whom file permissions do not hold. Gives the first error.
inline ArchiveError openAndStoreAsOrdinaryUser(const std::string& path) {
    int readEnd = -1;
    const pid_t pid = startChild(
        [&](int out) {
            constexpr uid_t kNobody = 65534;
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(2);
            ArchiveError error;
            auto archive = TelemetryArchive::open(path, error);
            if (archive) {
                LineInput l;
                l.text = "AS1 PERMISSION PROBE";
                error = archive->add(l);
            }
            const char fault = static_cast<char>(error.fault);
            if (::write(out, &fault, 1) != 1 ||
                ::write(out, error.message.data(), error.message.size()) < 0)
                ::_exit(3);
        },
        readEnd);
    std::string bytes;
    char buf[512];
    ssize_t n;
    while ((n = ::read(readEnd, buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<std::size_t>(n));
    ::close(readEnd);
    EXPECT_TRUE(childSucceeded(pid));
    if (bytes.empty())
        return {ArchiveFault::Other, "the child reported nothing"};
    return {static_cast<ArchiveFault>(bytes[0]), bytes.substr(1)};
}

} // namespace kestavo::archive::testing
