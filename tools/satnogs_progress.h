// kestavo_satnogs's progress on a terminal: one line on standard error, rewritten as the
// fetch goes on, and put aside whenever a message is to be said on a line of its own.
#pragma once

#include "satnogs/fetch_run.h"

#include <functional>
#include <string>

namespace kestavo {

/// The progress line's text: "listed 25 · fetched 3/10 · heard 2/10 · 14 frames · 1 min
/// left".
std::string progressText(const satnogs::FetchProgress& p);

class ProgressLine {
public:
    /// Shows progress only when standard error is a terminal.
    ProgressLine();
    void show(const satnogs::FetchProgress& p);
    /// Says `text` on a line of its own as cli::say() does, the progress line redrawn after it.
    void say(const std::string& text);
    /// Runs `write` (which writes whole lines, on standard error or another stream on the
    /// same terminal) with the progress line put aside, and redraws it after.
    void around(const std::function<void()>& write);
    /// Clears the progress line.
    void end();

private:
    void clear();

    bool terminal_;
    std::string shown_;
};

} // namespace kestavo
