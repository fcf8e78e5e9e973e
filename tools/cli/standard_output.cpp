#include "tools/cli/standard_output.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestavo::cli {

void holdClosedStandardOutput() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF)
        return;
    // The lowest free number: standard output's, or standard input's when that is closed too.
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0 && fd != STDOUT_FILENO) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
}

bool writeStandardOutput(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int printed(std::string_view text) {
    return writeStandardOutput(text) ? 0 : kOutputFailed;
}

bool StandardOutput::flushIfLarge(std::size_t atLeast) {
    return buffer_.size() < atLeast ? !failed_ : flush();
}

bool StandardOutput::flush() {
    if (!failed_ && !writeStandardOutput(buffer_))
        failed_ = true;
    buffer_.clear();
    return !failed_;
}

} // namespace kestavo::cli
