#include "tools/cli/standard_output.h"

#include <cerrno>
#include <unistd.h>

namespace kestavo::cli {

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

} // namespace kestavo::cli
