// kestavo_decode: decodes beacon text for scripts, one CSV or JSON Lines row per channel
// value and per "AS1" text line.

#include "channel_table.h"
#include "frame_decoder.h"
#include "uppercase.h"

#include <QString>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace kestavo;

constexpr std::string_view kUsage =
    "usage: kestavo_decode [--format csv|jsonl] [FILE ...]\n"
    "\n"
    "Decodes beacon text (UTF-8, lines ending in CR LF or LF) from each FILE in turn,\n"
    "or from standard input when there is none or FILE is -.\n"
    "\n"
    "  --format csv    one CSV row per channel value and per AS1 line (default)\n"
    "  --format jsonl  the same rows as JSON objects, one per line\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be read,\n"
    "2 for a wrong option, 3 when the output could not be written.\n";

enum class Format { Csv, Jsonl };

struct OutputFailed {};

// Buffered writer to standard output; a failed write ends the program quietly.
class Output {
public:
    ~Output() = default;
    std::string& buf() { return buf_; }
    void maybeFlush() {
        if (buf_.size() >= (1u << 20))
            flush();
    }
    void flush() {
        std::size_t done = 0;
        while (done < buf_.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, buf_.data() + done, buf_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw OutputFailed{};
            done += static_cast<std::size_t>(n);
        }
        buf_.clear();
    }

private:
    std::string buf_;
};

void appendInt(std::string& out, long long v) {
    char tmp[24];
    out.append(tmp, static_cast<std::size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
}

void appendDouble(std::string& out, double v) {
    char tmp[64];
    out.append(tmp, static_cast<std::size_t>(std::to_chars(tmp, tmp + sizeof tmp, v).ptr - tmp));
}

void appendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char tmp[8];
                std::snprintf(tmp, sizeof tmp, "\\u%04x", c);
                out += tmp;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

class Decoder {
public:
    Decoder(Format format, Output& out) : format_(format), out_(out) {
        if (format_ == Format::Csv)
            out_.buf() += "line,kind,frame,channel,caption,unit,value,display\r\n";
    }

    // Decodes one line (without its line end).
    void line(long long lineNo, QStringView text) {
        const LineKind kind = classifyLine(text, compact_);
        if (kind == LineKind::Text) {
            upper_.clear();
            appendUpperCased(text, upper_);
            textRow(lineNo, upper_.toUtf8());
        } else if (kind != LineKind::Ignored) {
            const ChannelGroup g = groupOfKind(kind);
            const long long frame = ++frames_[static_cast<int>(g)];
            FieldValue fields[kMaxFields];
            const int n = decodeFields(g, compact_, fields);
            for (int i = 0; i < n; ++i)
                valueRow(lineNo, g, frame, fields[i]);
        }
        out_.maybeFlush();
    }

private:
    void textRow(long long lineNo, const QByteArray& display) {
        std::string& o = out_.buf();
        const std::string_view d(display.constData(), static_cast<std::size_t>(display.size()));
        if (format_ == Format::Csv) {
            appendInt(o, lineNo);
            o += ",AS1,,,,,,";
            appendCsvField(o, d);
            o += "\r\n";
        } else {
            o += "{\"line\":";
            appendInt(o, lineNo);
            o += ",\"kind\":\"AS1\",\"frame\":null,\"channel\":null,\"caption\":null,"
                 "\"unit\":null,\"value\":null,\"display\":";
            appendJsonString(o, d);
            o += "}\n";
        }
    }

    void valueRow(long long lineNo, ChannelGroup g, long long frame, const FieldValue& f) {
        const ChannelInfo& info = ChannelTable[static_cast<std::size_t>(f.channel)];
        char display[kDisplayBufferSize];
        const int len = formatChannelValueTo(info.display, f.value, display);
        const std::string_view d(display, static_cast<std::size_t>(len));
        std::string& o = out_.buf();
        if (format_ == Format::Csv) {
            appendInt(o, lineNo);
            o += ',';
            o += groupTag(g);
            o += ',';
            appendInt(o, frame);
            o += ',';
            appendInt(o, f.channel);
            o += ',';
            appendCsvField(o, info.caption);
            o += ',';
            appendCsvField(o, info.unit);
            o += ',';
            appendDouble(o, f.value);
            o += ',';
            appendCsvField(o, d);
            o += "\r\n";
        } else {
            o += "{\"line\":";
            appendInt(o, lineNo);
            o += ",\"kind\":\"";
            o += groupTag(g);
            o += "\",\"frame\":";
            appendInt(o, frame);
            o += ",\"channel\":";
            appendInt(o, f.channel);
            o += ",\"caption\":";
            appendJsonString(o, info.caption);
            o += ",\"unit\":";
            appendJsonString(o, info.unit);
            o += ",\"value\":";
            appendDouble(o, f.value);
            o += ",\"display\":";
            appendJsonString(o, d);
            o += "}\n";
        }
    }

    Format format_;
    Output& out_;
    CompactLine compact_;
    QString upper_;
    std::array<long long, kGroupCount> frames_{};
};

// Splits decoded text at LF, dropping one CR before each LF.
void decodeText(QStringView text, long long& lineNo, Decoder& decoder, bool final) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0)
            break;
        qsizetype end = lf;
        if (end > start && text[end - 1] == u'\r')
            --end;
        decoder.line(++lineNo, text.sliced(start, end - start));
        start = lf + 1;
    }
    if (final && start < text.size()) {
        QStringView rest = text.sliced(start);
        if (rest.endsWith(u'\r'))
            rest.chop(1);
        decoder.line(++lineNo, rest);
    }
}

// Decodes one input; returns false (with errno set) when it could not be read.
bool decodeFile(int fd, Decoder& decoder) {
    std::vector<char> pending;
    std::vector<char> chunk(1 << 20);
    long long lineNo = 0;
    bool first = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n > 0)
            pending.insert(pending.end(), chunk.data(), chunk.data() + n);
        const bool eof = n == 0;
        if (first) {
            if (pending.size() < 3 && !eof)
                continue;
            // A UTF-8 byte-order mark at the start of a file is not text.
            if (pending.size() >= 3 && std::memcmp(pending.data(), "\xEF\xBB\xBF", 3) == 0)
                pending.erase(pending.begin(), pending.begin() + 3);
            first = false;
        }
        const std::size_t begin = 0;
        // Decode only whole lines until the end; a UTF-8 sequence never spans a LF.
        std::size_t end = pending.size();
        if (!eof) {
            while (end > begin && pending[end - 1] != '\n')
                --end;
        }
        if (end > begin) {
            const QString text =
                QString::fromUtf8(pending.data() + begin, static_cast<qsizetype>(end - begin));
            decodeText(text, lineNo, decoder, eof);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));
        if (eof)
            return true;
    }
}

void usageError(const std::string& message) {
    std::fprintf(stderr, "kestavo_decode: %s\n%.*s", message.c_str(),
                 static_cast<int>(kUsage.size()), kUsage.data());
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);

    Format format = Format::Csv;
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || arg == "-" || !arg.starts_with("-")) {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        } else if (arg == "--version") {
            std::fputs("kestavo_decode 0.1\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            std::string_view value;
            if (arg == "--format") {
                if (i + 1 >= argc) {
                    usageError("--format needs a value");
                    return 2;
                }
                value = argv[++i];
            } else {
                value = arg.substr(9);
            }
            if (value == "csv") {
                format = Format::Csv;
            } else if (value == "jsonl") {
                format = Format::Jsonl;
            } else {
                usageError("unknown format '" + std::string(value) + "'");
                return 2;
            }
        } else {
            usageError("unknown option '" + std::string(arg) + "'");
            return 2;
        }
    }
    if (files.empty())
        files.emplace_back("-");

    int status = 0;
    Output out;
    try {
        Decoder decoder(format, out);
        for (const std::string& name : files) {
            const bool isStdin = name == "-";
            const int fd = isStdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && decodeFile(fd, decoder);
            const int err = errno;
            if (fd >= 0 && !isStdin)
                ::close(fd);
            if (!ok) {
                out.flush();
                std::fprintf(stderr, "kestavo_decode: cannot read %s: %s\n",
                             isStdin ? "standard input" : name.c_str(), std::strerror(err));
                status = 1;
            }
        }
        out.flush();
    } catch (const OutputFailed&) {
        return 3;
    }
    return status;
}
