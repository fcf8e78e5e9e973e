// The command lines' exit statuses, one list for every program, and the failure said on
// standard error as "PROGRAM: MESSAGE".
#pragma once

#include <string_view>

namespace kestavo::cli {

/// The exit status of a program that could not do what it was asked: a file, the archive, a
/// sound input or a service failed it.
inline constexpr int kFailed = 1;

/// The exit status of a wrong command line.
inline constexpr int kWrongOption = 2;

/// The exit status of a program whose standard output could not be written.
inline constexpr int kOutputFailed = 3;

/// The exit status of a run that left work to be done again on the next run.
inline constexpr int kLeftForNextRun = 4;

/// The exit status of a run in which a service refused some of what it was sent.
inline constexpr int kSomeRefused = 5;

/// Says "PROGRAM: MESSAGE" on standard error, a line of its own.
void say(std::string_view program, std::string_view message);

/// Says the failure as say() does and gives the exit status kFailed.
int fail(std::string_view program, std::string_view message);

} // namespace kestavo::cli
