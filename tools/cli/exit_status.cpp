/*
 * Prints failure messages by explicit length, as string views need no closing null byte, and pairs
 * them with the status main returns.
 */
#include "tools/cli/exit_status.h"

#include <cstdio>

namespace kestavo::cli {

void say(std::string_view program, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(message.size()), message.data());
}

int fail(std::string_view program, std::string_view message) {
    say(program, message);
    return kFailed;
}

} // namespace kestavo::cli
