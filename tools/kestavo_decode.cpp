// kestavo_decode: decodes beacon text for scripts, one CSV or JSON Lines row per channel
// value and per "AS1" text line; or, with --diagnose, one row per damaged line's finding.

#include "panel/table/decode_rows.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/option_values.h"
#include "tools/cli/standard_output.h"

#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestavo;

constexpr std::string_view kProgram = "kestavo_decode";

constexpr std::string_view kUsage =
    "usage: kestavo_decode [--diagnose] [--format csv|jsonl] [FILE ...]\n"
    "\n"
    "Decodes beacon text (UTF-8) from each FILE in turn, or from standard input when\n"
    "there is none or FILE is -. A line ends at CR LF, at LF, or at a lone CR (old Mac\n"
    "line ends, some terminal loggers).\n"
    "\n"
    "  --format csv    one CSV row per channel value and per AS1 line (default)\n"
    "  --format jsonl  the same rows as JSON objects, one per line\n"
    "  --diagnose      instead, one row per thing wrong with a line that does not decode\n"
    "                  as meant: line,kind,problem,column,detail, where problem is\n"
    "                  length, not-hex or tag; findings do not change the exit status\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be read,\n"
    "2 for a wrong option, 3 when the output could not be written.\n";

// The values count up from 0, so none of them can equal cli::kOperand, which is -1 and shares the
// switch in main.
enum OptionId { Help, Version, Diagnose, Format };

constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Version, "--version"},
    {Diagnose, "--diagnose"},
    {Format, "--format", cli::Takes::Value},
};

// Decodes one input, its rows written as they grow; returns false (with errno set) when it
// could not be read. Stops early once the output has failed.
bool decodeFile(int fd, RowDecoder& decoder, cli::StandardOutput& out) {
    std::vector<char> chunk(1 << 20);
    // Each input gets its own beginInput and endInput around its chunks, while the decoder itself
    // serves all the files. Chunks are cut wherever read() stops, so a line may be split between
    // two calls of feed().
    decoder.beginInput();
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        // A signal that interrupts read() is no failure of the input, so the call is made again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        decoder.feed(chunk.data(), static_cast<std::size_t>(n));
        // True here means only that reading did not fail. The caller has to ask out.failed()
        // before it trusts the result.
        if (!out.flushIfLarge())
            return true;
    }
    decoder.endInput();
    // Less than 1 MiB stays in the buffer and is written together with the rows of the next file,
    // or by the last flush in main.
    out.flushIfLarge();
    return true;
}

int usageError(std::string_view message) {
    return cli::usageError(kProgram, kUsage, message);
}

} // namespace

int main(int argc, char** argv) {
    // Without this, writing to a pipe whose reader has gone would kill the process; ignored, the
    // write fails instead and leads to exit status 3.
    std::signal(SIGPIPE, SIG_IGN);

    RowFormat format = RowFormat::Csv;
    RowContent content = RowContent::Values;
    std::vector<std::string> files;
    const cli::Parsed parsed = cli::parse(argc, argv, kOptions);
    // Words take effect in the order typed: "--help --format xml" prints the help, while "--format
    // xml --help" is refused for its format.
    for (const cli::Arg& arg : parsed.args) {
        switch (arg.id) {
        case cli::kOperand:
            files.emplace_back(arg.value);
            break;
        case Help:
            return cli::printed(kUsage);
        case Version:
            return cli::printed("kestavo_decode " KESTAVO_VERSION "\n");
        case Diagnose:
            content = RowContent::Findings;
            break;
        case Format:
            if (const auto named = cli::rowFormat(arg.value))
                format = *named;
            else
                return usageError(cli::unknownFormat(arg));
            break;
        }
    }
    // Checked after the loop, so a --help typed before the wrong word still wins.
    if (parsed.failure.failed())
        return usageError(parsed.failure.message());
    if (files.empty())
        files.emplace_back("-");

    int status = 0;
    cli::StandardOutput out;
    // The decoder is given the buffer of out, so out is declared first and outlives it.
    RowDecoder decoder(format, out.buffer(), content);
    for (const std::string& name : files) {
        const bool isStdin = name == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && decodeFile(fd, decoder, out);
        // Saved at once, because close() and the flush below may change errno before the message
        // is made. When open() failed, decodeFile was not run and this is the error of open().
        const int err = errno;
        if (fd >= 0 && !isStdin)
            ::close(fd);
        if (out.failed())
            break;
        if (!ok) {
            // Rows already decoded go out before the message, so on a terminal the error appears
            // after the rows that preceded it.
            if (!out.flush())
                break;
            // The loop goes on with the next file, and a later success does not reset the status:
            // one unreadable file among three still ends in 1.
            status = cli::fail(kProgram, "cannot read " +
                                             (isStdin ? std::string("standard input") : name) +
                                             ": " + std::strerror(err));
        }
    }
    out.flush();
    // A failed output outranks an unreadable file: the result is then 3, even if status is 1.
    return out.status(status);
}
