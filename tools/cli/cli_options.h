// The command lines' options: argv read against a program's table of the options it knows.
#pragma once

#include "base/failure.h"
#include "tools/cli/exit_status.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestavo::cli {

/// Whether an option stands alone or takes a value.
enum class Takes { Nothing, Value };

/// One option a program knows; several rows may share an id ("--help" and "-h").
struct Option {
    int id;                ///< the program's own number for it, never kOperand
    std::string_view name; ///< as it is typed, dashes included: "--format", "-h"
    Takes takes = Takes::Nothing;
};

/// The id of an operand: a word that is no option, "-", or any word after "--".
inline constexpr int kOperand = -1;

/// One word of the command line as read: an option with its value, or an operand.
struct Arg {
    int id;                 ///< the option's id, or kOperand
    std::string_view name;  ///< the option's name as declared; empty for an operand
    std::string_view value; ///< the option's value (empty for one that takes none), or the operand
};

/// The words read, in command-line order, up to the first one that is wrong.
struct Parsed {
    std::vector<Arg> args;
    /// The first word that is wrong, its reason whole ("--format needs a value", "unknown
    /// option '-x'"); none when every word was read.
    Failure failure;
};

/// Reads argv[1] to argv[argc - 1] against `options`: an option that takes a value takes it
/// as "--name=VALUE" or from the next word, whatever that word is; "--" ends the options; "-"
/// and a word not starting with '-' are operands. Stops at the first word that is wrong.
Parsed parse(int argc, const char* const* argv, std::span<const Option> options);

/// Says on standard error "PROGRAM: MESSAGE" and then the program's usage, and gives the exit
/// status kWrongOption.
int usageError(std::string_view program, std::string_view usage, std::string_view message);

} // namespace kestavo::cli
