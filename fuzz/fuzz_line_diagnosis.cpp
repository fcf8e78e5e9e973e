// The line examiner on any line: it never fails, and what it reports agrees with what the
// decode pass makes of the line.
#include "decode/frame_decoder.h"
#include "decode/line_diagnosis.h"
#include "decode/uppercase.h"
#include "fuzz/fuzz_util.h"

#include <vector>

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

// True when every field the decode pass reads from a recognised frame is all hex digits.
bool fieldsAllHex(ChannelGroup g, const CompactLine& compact) {
    for (const FieldSpec& f : frameFields(g))
        for (int i = 0; i < f.length; ++i)
            if (!isHexDigit(compact.chars[static_cast<std::size_t>(f.start - 1 + i)]))
                return false;
    return true;
}

// The frame tag the line's compact form begins with, if any.
std::optional<ChannelGroup> frameTag(QStringView line) {
    char16_t tag[3];
    int n = 0;
    for (QChar c : line) {
        if (c == u' ')
            continue;
        tag[n++] = upperUnit(c.unicode());
        if (n == 3)
            break;
    }
    if (n < 3 || tag[0] != u'A' || tag[1] != u'S' || tag[2] < u'2' || tag[2] > u'5')
        return std::nullopt;
    return static_cast<ChannelGroup>(tag[2] - u'2');
}

bool sameFindings(const std::vector<LineFinding>& a, const std::vector<LineFinding>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].problem != b[i].problem || a[i].column != b[i].column ||
            a[i].detail != b[i].detail)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // Latin-1 lets the fuzzer reach frame-like lines quickly; UTF-16 brings every code unit.
    const QString line = data[0] & 1 ? utf16(data + 1, size - 1)
                                     : QString::fromLatin1(reinterpret_cast<const char*>(data + 1),
                                                           static_cast<qsizetype>(size - 1));
    const std::vector<LineFinding> findings = diagnoseLine(line);

    require(hasFinding(line) == !findings.empty(), "the quick test agrees with the findings");
    for (const LineFinding& f : findings) {
        require(f.column >= 1 && f.column <= line.size(), "a finding's column lies in the line");
        require(line[f.column - 1] != u' ', "a finding points at a character, not a blank");
        require(!f.detail.isEmpty() && *problemCode(f.problem) != '\0',
                "a finding has a code and an explanation");
    }
    for (std::size_t i = 1; i < findings.size(); ++i)
        require(findings[i - 1].column < findings[i].column, "findings come in column order");

    CompactLine compact;
    const LineKind kind = classifyLine(line, compact);
    if (kind == LineKind::Text) {
        require(findings.empty(), "an AS1 line has no finding");
    } else if (kind != LineKind::Ignored) {
        const ChannelGroup g = groupOfKind(kind);
        if (fieldsAllHex(g, compact))
            require(findings.empty(), "a frame whose fields are all hex digits has no finding");
        else
            require(!findings.empty(), "a frame field that is not all hex digits is reported");
        for (const LineFinding& f : findings)
            require(f.problem == LineProblem::NotHex && f.kind == g,
                    "a recognised frame can only have field findings of its own kind");
    } else if (const auto tag = frameTag(line)) {
        require(findings.size() == 1 && findings[0].problem == LineProblem::Length &&
                    findings[0].kind == *tag,
                "a frame tag on a line that does not decode is reported as a length problem");
    } else {
        require(findings.size() <= 1, "a line without a frame tag has at most one finding");
        for (const LineFinding& f : findings)
            require(f.problem == LineProblem::Tag, "only a misread tag is found without a tag");
    }

    // Blanks at the end are no part of what the decode pass reads.
    require(sameFindings(findings, diagnoseLine(line + QStringLiteral("  "))),
            "trailing blanks change no finding");
    return 0;
}
