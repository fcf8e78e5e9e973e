#include "decode/line_diagnosis.h"

#include "decode/frame_decoder.h"
#include "decode/hexfield.h"
#include "decode/uppercase.h"

#include <QChar>
#include <array>
#include <optional>

namespace kestavo {

namespace {

constexpr int kTagLength = 3;

// The compact line as far as a frame reaches, with where each of its characters stands in
// the line, and the length of the whole compact line (or only of as much as was read).
struct PlacedCompact {
    std::array<char16_t, kMaxFrameLength> chars{};
    std::array<qsizetype, kMaxFrameLength> places{};
    qsizetype length = 0;
    bool holdsWhiteSpace = false; // white space other than the dropped blank

    // 1-based column in the line of compact character i.
    qsizetype column(int i) const { return places[static_cast<std::size_t>(i)] + 1; }
    char16_t at(int i) const { return chars[static_cast<std::size_t>(i)]; }
};

// With `whole` false the reading stops one character past the longest frame: every
// decision needs no more, only the explanation of a length problem counts them all.
PlacedCompact placedCompact(QStringView line, bool whole) {
    PlacedCompact c;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n && (whole || c.length <= kMaxFrameLength); ++i) {
        const char16_t ch = line[i].unicode();
        if (isDroppedBlank(ch))
            continue;
        if (c.length < kMaxFrameLength) {
            c.chars[static_cast<std::size_t>(c.length)] = upperUnit(ch);
            c.places[static_cast<std::size_t>(c.length)] = i;
        }
        if (QChar::isSpace(ch))
            c.holdsWhiteSpace = true;
        ++c.length;
    }
    return c;
}

// A digit as the hex field parser reads it, in the upper-cased compact line.
bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

// The hex digit a character that is not one most likely stands for: the letters O and I
// copied for 0 and 1, and the cut numbers (T for 0, U for 2, V for 3, N for 9). The other
// cut numbers, A, B, D and E, are hex digits themselves and cannot be told from them.
std::optional<char> likelyDigit(char16_t c) {
    switch (c) {
    case u'O':
    case u'T':
        return '0';
    case u'I':
        return '1';
    case u'U':
        return '2';
    case u'V':
        return '3';
    case u'N':
        return '9';
    default:
        return std::nullopt;
    }
}

bool isPlainlyShown(char16_t c) {
    return QChar::isPrint(c) && !QChar::isSpace(c) && !QChar::isSurrogate(c);
}

// A character as a person reads it in a sentence: quoted, or named when it does not show.
QString describe(char16_t c) {
    if (c == u'\t')
        return QStringLiteral("a tab");
    if (c == 0x00A0)
        return QStringLiteral("a non-breaking space");
    if (isPlainlyShown(c))
        return u'\'' + QString(QChar(c)) + u'\'';
    return QStringLiteral("U+%1").arg(static_cast<unsigned>(c), 4, 16, QChar(u'0')).toUpper();
}

// A field's text for a sentence; characters that do not show become a middle dot.
QString shown(QStringView field) {
    QString s;
    s.reserve(field.size());
    for (QChar c : field)
        s += isPlainlyShown(c.unicode()) ? c : QChar(0x00B7);
    return s;
}

QString tagText(ChannelGroup g) {
    return QString::fromLatin1(groupTag(g));
}

// The group whose tag the compact line begins with, if any.
std::optional<ChannelGroup> taggedGroup(const PlacedCompact& c) {
    if (c.length < kTagLength || c.at(0) != u'A' || c.at(1) != u'S')
        return std::nullopt;
    const char16_t digit = c.at(2);
    if (digit < u'2' || digit > u'5')
        return std::nullopt;
    return static_cast<ChannelGroup>(digit - u'2');
}

LineFinding lengthFinding(ChannelGroup g, const PlacedCompact& c) {
    const qsizetype want = frameLength(g);
    QString detail;
    if (c.length < want) {
        detail = QStringLiteral("%1 frame has %2 of %3 characters")
                     .arg(tagText(g))
                     .arg(c.length)
                     .arg(want);
    } else {
        detail = QStringLiteral("%1 frame has %2 characters, %3 more than its %4")
                     .arg(tagText(g))
                     .arg(c.length)
                     .arg(c.length - want)
                     .arg(want);
    }
    if (c.holdsWhiteSpace)
        detail += QStringLiteral(" (white space other than a blank counts)");
    return {g, LineProblem::Length, c.column(0), detail};
}

// One finding for each field of a recognised frame that holds a character other than a hex
// digit: the first such character, and what the field reads as. Without `out`, only
// whether there is one.
bool fieldFindings(ChannelGroup g, const PlacedCompact& c, std::vector<LineFinding>* out) {
    bool found = false;
    int number = 0;
    for (const FieldSpec& f : frameFields(g)) {
        ++number;
        const int start = f.start - 1;
        const QStringView field(c.chars.data() + start, f.length);
        for (int i = 0; i < f.length; ++i) {
            const char16_t ch = field[i].unicode();
            if (isHexDigit(ch))
                continue;
            found = true;
            if (!out)
                return true;
            // Put together piece by piece: the field's text may hold a '%'.
            QString detail = QStringLiteral("field ");
            detail += QString::number(number);
            detail += QLatin1String(" '");
            detail += shown(field);
            detail += QLatin1String("': ");
            detail += describe(ch);
            detail += QLatin1String(" is not a hex digit, read as ");
            detail += QString::number(parseHexField(field));
            if (const auto digit = likelyDigit(ch))
                detail += QStringLiteral(" (probably %1)").arg(QChar(*digit));
            out->push_back({g, LineProblem::NotHex, c.column(start + i), detail});
            break;
        }
    }
    return found;
}

// The group whose length and digits the line has, when its tag is one character away
// from that group's and is no tag at all.
std::optional<ChannelGroup> misreadTagGroup(const PlacedCompact& c) {
    for (ChannelGroup g : kAllGroups) {
        if (c.length != frameLength(g))
            continue;
        // The digits that are read; an AS5 frame's last four characters are not.
        const int lastRead = frameFields(g).back().start + frameFields(g).back().length - 1;
        for (int i = kTagLength; i < lastRead; ++i)
            if (!isHexDigit(c.at(i)))
                return std::nullopt;
        const char* tag = groupTag(g);
        int differ = 0;
        for (int i = 0; i < kTagLength; ++i)
            differ += c.at(i) != static_cast<char16_t>(tag[i]);
        const bool isTextTag = c.at(0) == u'A' && c.at(1) == u'S' && c.at(2) == u'1';
        if (differ == 1 && !isTextTag)
            return g;
        return std::nullopt;
    }
    return std::nullopt;
}

// Examines a line. Without `out` it only tells whether there is a finding, and reads no
// further into the line than the longest frame reaches.
bool examine(QStringView line, std::vector<LineFinding>* out) {
    CompactLine compact;
    const LineKind kind = classifyLine(line, compact);
    if (kind == LineKind::Text)
        return false;
    const PlacedCompact c = placedCompact(line, out != nullptr);
    if (kind != LineKind::Ignored)
        return fieldFindings(groupOfKind(kind), c, out);
    if (const auto g = taggedGroup(c)) {
        if (out)
            out->push_back(lengthFinding(*g, c));
        return true;
    }
    const auto g = misreadTagGroup(c);
    if (!g)
        return false;
    if (out) {
        int first = 0;
        const char* tag = groupTag(*g);
        while (c.at(first) == static_cast<char16_t>(tag[first]))
            ++first;
        const QString read(reinterpret_cast<const QChar*>(c.chars.data()), kTagLength);
        out->push_back(
            {*g, LineProblem::Tag, c.column(first),
             QStringLiteral("looks like an %1 frame, tag reads %2").arg(tagText(*g), shown(read))});
    }
    return true;
}

} // namespace

const char* problemCode(LineProblem p) {
    switch (p) {
    case LineProblem::Length:
        return "length";
    case LineProblem::NotHex:
        return "not-hex";
    case LineProblem::Tag:
        return "tag";
    }
    return "";
}

std::vector<LineFinding> diagnoseLine(QStringView line) {
    std::vector<LineFinding> out;
    examine(line, &out);
    return out;
}

bool hasFinding(QStringView line) {
    return examine(line, nullptr);
}

} // namespace kestavo
