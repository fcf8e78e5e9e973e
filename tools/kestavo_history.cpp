// kestavo_history: prints what the telemetry archive holds, as CSV or JSON Lines rows with
// each frame's UTC time, and imports a telemetry CSV with a time column into it.

#include "archive/archive_path.h"
#include "archive/history/history_import.h"
#include "archive/history/history_rows.h"
#include "archive/telemetry_archive.h"
#include "archive/time/utc_time.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/option_values.h"
#include "tools/cli/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace kestavo;
namespace cli = kestavo::cli;

constexpr std::string_view kProgram = "kestavo_history";

constexpr std::string_view kUsage =
    "usage: kestavo_history [--archive PATH] [--kind K] [--channel N] [--since UTC]\n"
    "                       [--until UTC] [--latest] [--format csv|jsonl]\n"
    "       kestavo_history [--archive PATH] --import FILE\n"
    "\n"
    "Prints the frames and AS1 lines the telemetry archive holds, oldest first: one row\n"
    "per channel value and per AS1 line, with the UTC time the line was first heard,\n"
    "whether that time is approximate, the values and display texts as kestavo_decode\n"
    "writes them, and the line as heard.\n"
    "\n"
    "  --archive PATH  the archive file (default:\n"
    "                  $XDG_DATA_HOME/kestavo_cw/telemetry.sqlite, that is\n"
    "                  ~/.local/share/kestavo_cw/telemetry.sqlite)\n"
    "  --kind K        only lines of this kind, AS1 to AS5\n"
    "  --channel N     only this channel's values, 0 to 28\n"
    "  --since UTC     only lines heard at or after this time, e.g. 2024-05-01 or\n"
    "                  2024-05-01T12:00:00Z (an offset such as +02:00 may be given)\n"
    "  --until UTC     only lines heard at or before this time\n"
    "  --latest        only the latest line of each kind\n"
    "  --format csv    CSV rows (default):\n"
    "                  time,approximate,kind,frame,channel,caption,unit,value,display,text\n"
    "  --format jsonl  the same rows as JSON objects, one per line\n"
    "  --import FILE   store the frames of a telemetry CSV in the archive instead: the\n"
    "                  rows of kestavo_decode or of the window's export with a time\n"
    "                  column added, or kestavo_history's own; frames already stored\n"
    "                  are not stored again\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when the archive or the file could not be read or\n"
    "written, 2 for a wrong option, 3 when the output could not be written.\n";

// The values start at 0, which keeps them apart from cli::kOperand, -1, in the switch of main.
// Both --help and -h map to Help.
enum OptionId { Help, Version, Archive, Kind, Channel, Since, Until, Latest, Format, Import };

constexpr cli::Option kOptions[] = {
    {Help, "--help"},
    {Help, "-h"},
    {Version, "--version"},
    {Archive, "--archive", cli::Takes::Value},
    {Kind, "--kind", cli::Takes::Value},
    {Channel, "--channel", cli::Takes::Value},
    {Since, "--since", cli::Takes::Value},
    {Until, "--until", cli::Takes::Value},
    {Latest, "--latest"},
    {Format, "--format", cli::Takes::Value},
    {Import, "--import", cli::Takes::Value},
};

int usageError(std::string_view message) {
    return cli::usageError(kProgram, kUsage, message);
}

int fail(std::string_view message) {
    return cli::fail(kProgram, message);
}

// Reads the whole file into memory, has readTelemetryCsv turn it into lines, hands them to the
// archive in a single add() and prints one summary line. A file that cannot be parsed returns
// before add(), so nothing of it is stored.
int importFile(archive::TelemetryArchive& archive, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail("cannot read " + file + ": " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    std::vector<archive::LineInput> lines;
    // The part after the last slash: "/tmp/a.csv" has it at index 4, so the name starts at 5 and
    // is "a.csv". Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps
    // the whole name.
    const std::string base = file.substr(file.find_last_of('/') + 1);
    // The file as it was named on the command line, not only its name.
    if (const Failure failure = readTelemetryCsv(text.str(), base, lines); failure.failed())
        return fail(failure.what + ' ' + file + ": " + failure.reason);
    std::vector<archive::AddOutcome> outcomes;
    if (const archive::ArchiveError error = archive.add(lines, &outcomes); error.failed())
        return fail(error.message);
    long long added = 0, heardAgain = 0, known = 0;
    // Each comparison adds 1 or 0, so an outcome raises the one counter it matches.
    for (archive::AddOutcome o : outcomes) {
        added += o == archive::AddOutcome::NewFrame;
        heardAgain += o == archive::AddOutcome::NewReception;
        known += o == archive::AddOutcome::AlreadyKnown;
    }
    cli::StandardOutput out;
    out.buffer() = "imported " + file + ": " + std::to_string(lines.size()) + " lines, " +
                   std::to_string(added) + " new, " + std::to_string(heardAgain) +
                   " already stored from another source, " + std::to_string(known) +
                   " already imported\n";
    out.flush();
    // By now add() has succeeded, so status 3 here means that only the summary was lost, not the
    // import.
    return out.status(0);
}

} // namespace

int main(int argc, char** argv) {
    // A reader that leaves early, such as head, then shows up as a failed write and not as a
    // signal that kills the program.
    std::signal(SIGPIPE, SIG_IGN);

    std::string path;
    RowFormat format = RowFormat::Csv;
    archive::FrameQuery query;
    std::optional<int> channel;
    bool latest = false;
    std::string importName;
    const cli::Parsed parsed = cli::parse(argc, argv, kOptions);
    for (const cli::Arg& arg : parsed.args) {
        // An owned copy, since the messages and the path need a std::string; it is empty for
        // options that take no value.
        const std::string value(arg.value);
        switch (arg.id) {
        case cli::kOperand:
            return usageError("unexpected argument '" + value + "'");
        case Help:
            return cli::printed(kUsage);
        case Version:
            return cli::printed("kestavo_history " KESTAVO_VERSION "\n");
        case Archive:
            path = value;
            break;
        case Kind:
            // Stored before it is checked, which does no harm because an unknown tag ends the
            // program at once.
            query.kind = archive::kindOfTag(value);
            if (!query.kind)
                return usageError(cli::needs(arg, "AS1 to AS5"));
            break;
        case Channel:
            // The bound follows kChannelCount, whereas the message below and the usage text spell
            // out 28; all three must change together. The check also guards the groupOf() lookup
            // after the loop.
            channel = cli::wholeNumberIn(value, 0, kChannelCount - 1);
            if (!channel)
                return usageError(cli::needs(arg, "a channel from 0 to 28"));
            break;
        case Since:
        case Until: {
            // Both options share the parsing and differ only in the end of the range they set.
            // When one is repeated, the last value counts.
            const auto t = cli::utcTime(value);
            if (!t)
                return usageError(cli::needs(arg, cli::kUtcTimeNeeded));
            (arg.id == Since ? query.fromMs : query.toMs) = *t;
            break;
        }
        case Latest:
            latest = true;
            break;
        case Format:
            if (const auto named = cli::rowFormat(value))
                format = *named;
            else
                return usageError(cli::unknownFormat(arg));
            break;
        case Import:
            importName = value;
            break;
        }
    }
    if (parsed.failure.failed())
        return usageError(parsed.failure.message());
    // Done after the loop because --kind and --channel may come in either order. A channel belongs
    // to one kind of frame, so it sets the kind when none was given, and a different --kind is
    // refused as a wrong option instead of printing nothing. The result of groupOf() is
    // dereferenced unchecked, which relies on the channel having passed its range check.
    if (channel) {
        const auto kind = archive::kindOfGroup(*groupOf(*channel));
        if (query.kind && *query.kind != kind) {
            return usageError("channel " + std::to_string(*channel) + " is carried by " +
                              archive::kindTag(kind) + " frames, not by " +
                              archive::kindTag(*query.kind));
        }
        query.kind = kind;
    }
    // An empty path means that no --archive value was kept, so the default location is looked up
    // only when it is needed.
    if (path.empty())
        path = archive::defaultArchivePath();

    archive::OpenOptions options;
    // Only an import writes to the archive; printing opens it read-only.
    options.readOnly = importName.empty();
    archive::ArchiveError error;
    const auto archive = archive::TelemetryArchive::open(path, error, options);
    // A null result is the sign of failure, and error then holds the text to show.
    if (!archive)
        return fail(error.message);
    if (!importName.empty())
        return importFile(*archive, importName);

    cli::StandardOutput out;
    // The rows are appended straight to the buffer of out, so out must outlive them. The channel
    // goes along because a frame is selected whole, by its kind, and its single values are picked
    // only when rows are made.
    HistoryRows rows(format, out.buffer(), channel);
    // Shared by both branches below. The time check matters for --latest, as latestFrames() is
    // given no query; both ends are inclusive, so a frame heard exactly at --until is printed. A
    // frame outside the range returns true, like one written well, and false is left for an output
    // that has failed.
    const auto visit = [&](const archive::StoredFrame& f) {
        if (f.key.timeMs < query.fromMs || f.key.timeMs > query.toMs)
            return true;
        rows.frame(f);
        // The output is written as it grows, so a million frames never sit in memory.
        return out.flushIfLarge();
    };
    if (latest) {
        // The kind is checked here for the same reason as the time: the latest frames arrive
        // unfiltered.
        std::vector<archive::StoredFrame> frames;
        error = archive->latestFrames(frames);
        for (const archive::StoredFrame& f : frames)
            if (!query.kind || f.key.kind == *query.kind)
                visit(f);
    } else {
        error = archive->visitFrames(query, visit);
    }
    // The output is settled before the archive's error. Rows gathered before such an error are
    // still written, and if writing fails, status(0) gives 3 and the archive's message is not
    // shown.
    if (!out.flush())
        return out.status(0);
    return error.failed() ? fail(error.message) : 0;
}
