// kestavo_listen's live mode: the beacon heard from a sound input as it is sent.
#pragma once

#include "audio/listener.h"

#include <QByteArray>
#include <functional>
#include <string_view>

namespace kestavo {

/// The program's name, as its messages begin.
inline constexpr std::string_view kListenProgram = "kestavo_listen";

/// Prints the sound inputs on standard output, one a line: the id, a tab, the name. Exit
/// status: 0, cli::kFailed with a message on standard error when there is none, or
/// cli::kOutputFailed (without a message) when standard output cannot be written.
int listInputDevices();

/// What a live run is told.
struct LiveRun {
    QByteArray deviceId; ///< empty: the first input
    double seconds = 0;  ///< 0: until interrupted
    audio::ListenHints hints;
    /// Called with the input's name once capture has started (optional).
    std::function<void(const QString& inputName)> started;
};

/// Listens until the time is up or an interrupt (SIGINT, SIGTERM) comes, handing each heard
/// line to `print` as soon as it ends; the line under way is finished first. Exit status: 0,
/// or cli::kFailed with a message on standard error when the input cannot be opened or goes
/// away.
int listenLive(const LiveRun& run, const std::function<void(const audio::HeardLine&)>& print);

} // namespace kestavo
