// The progress line and the messages said around it.
#include "tools/satnogs_progress.h"

#include "tools/cli/exit_status.h"
#include "tools/satnogs_commands.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace kestavo {

namespace {

std::string duration(double seconds) {
    constexpr double kMinute = 60;
    if (seconds < kMinute)
        return std::to_string(static_cast<int>(std::ceil(seconds))) + " s";
    return std::to_string(static_cast<int>(std::ceil(seconds / kMinute))) + " min";
}

} // namespace

std::string progressText(const satnogs::FetchProgress& p) {
    std::string text = "listed " + std::to_string(p.listed);
    if (p.toHear > 0) {
        const std::string of = "/" + std::to_string(p.toHear);
        text += ", fetched " + std::to_string(p.fetched) + of + ", heard " +
                std::to_string(p.heard) + of + ", " + std::to_string(p.frames) + " frames";
        if (p.secondsLeft >= 1)
            text += ", about " + duration(p.secondsLeft) + " left";
    }
    return text;
}

ProgressLine::ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(const satnogs::FetchProgress& p) {
    if (!terminal_)
        return;
    clear();
    shown_ = std::string(kProgram) + ": " + progressText(p);
    std::fputs(shown_.c_str(), stderr);
    std::fflush(stderr);
}

void ProgressLine::say(const std::string& text) {
    around([&] { cli::say(kProgram, text); });
}

void ProgressLine::around(const std::function<void()>& write) {
    const std::string again = shown_;
    clear();
    std::fflush(stderr);
    write();
    if (!again.empty()) {
        shown_ = again;
        std::fputs(shown_.c_str(), stderr);
    }
    std::fflush(stderr);
}

void ProgressLine::end() {
    clear();
    std::fflush(stderr);
}

void ProgressLine::clear() {
    if (shown_.empty())
        return;
    // Back to the line's start and blank it (ANSI "erase in line").
    std::fputs("\r\033[K", stderr);
    shown_.clear();
}

} // namespace kestavo
