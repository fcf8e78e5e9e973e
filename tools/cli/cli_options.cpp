#include "tools/cli/cli_options.h"

#include <cstdio>

#include <algorithm>

namespace kestavo::cli {

namespace {

// The declared option of this name, or null.
const Option* find(std::span<const Option> options, std::string_view name) {
    const auto it = std::ranges::find(options, name, &Option::name);
    return it == options.end() ? nullptr : &*it;
}

} // namespace

Parsed parse(int argc, const char* const* argv, std::span<const Option> options) {
    Parsed parsed;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (optionsDone || word == "-" || !word.starts_with('-')) {
            parsed.args.push_back({kOperand, {}, word});
            continue;
        }
        if (word == "--") {
            optionsDone = true;
            continue;
        }
        if (const Option* option = find(options, word)) {
            if (option->takes == Takes::Nothing) {
                parsed.args.push_back({option->id, option->name, {}});
                continue;
            }
            if (i + 1 < argc) {
                parsed.args.push_back({option->id, option->name, argv[++i]});
                continue;
            }
            parsed.failure.reason = std::string(option->name) + " needs a value";
            return parsed;
        }
        // "--name=VALUE", for an option that takes a value only.
        const std::size_t equals = word.find('=');
        const Option* option =
            equals == std::string_view::npos ? nullptr : find(options, word.substr(0, equals));
        if (option && option->takes == Takes::Value) {
            parsed.args.push_back({option->id, option->name, word.substr(equals + 1)});
            continue;
        }
        parsed.failure.reason = "unknown option '" + std::string(word) + "'";
        return parsed;
    }
    return parsed;
}

int usageError(std::string_view program, std::string_view usage, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n%.*s", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(message.size()), message.data(), static_cast<int>(usage.size()),
                 usage.data());
    return kWrongOption;
}

} // namespace kestavo::cli
