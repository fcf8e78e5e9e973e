#include "decode/frame_decoder.h"

#include "decode/hexfield.h"
#include "decode/uppercase.h"

#include <cmath>
#include <new>

namespace kestavo {

namespace {

using C = Conversion;

constexpr FieldSpec kAs2Fields[] = {
    {4, 6, 0, C::Raw},      {10, 1, 1, C::Raw}, {11, 4, 2, C::Raw},
    {15, 2, 3, C::Battery}, {17, 1, 4, C::Raw},
};

constexpr FieldSpec kAs3Fields[] = {
    {4, 1, 5, C::Raw}, {5, 1, 6, C::Raw},     {6, 1, 7, C::Raw},
    {7, 1, 8, C::Raw}, {8, 2, 9, C::Battery}, {10, 1, 10, C::Raw},
};

constexpr FieldSpec kAs4Fields[] = {
    {4, 2, 11, C::Current},
    {6, 2, 12, C::Current},
    {8, 2, 13, C::CurrentDiv3},
    {10, 2, 14, C::CurrentDiv2},
    {12, 2, 15, C::Current},
    {14, 2, 16, C::CurrentTimes2},
    {16, 2, 17, C::Current},
    {18, 2, 18, C::DoubledCurrentDiv1_5},
    {20, 2, 19, C::DoubledCurrentDiv1_3},
    {22, 2, 20, C::DoubledCurrentDiv1_6},
    {24, 2, 21, C::Battery},
    {26, 1, 22, C::Raw},
};

constexpr FieldSpec kAs5Fields[] = {
    {4, 2, 23, C::Battery},      {6, 2, 24, C::Bus},          {8, 2, 25, C::Temperature},
    {10, 2, 26, C::Temperature}, {12, 2, 27, C::Temperature}, {14, 1, 28, C::Raw},
};

struct FrameKind {
    int length;
    const FieldSpec* fields;
    int fieldCount;
};

template <std::size_t N> constexpr FrameKind kind(int length, const FieldSpec (&fields)[N]) {
    return {length, fields, static_cast<int>(N)};
}

constexpr FrameKind kKinds[kGroupCount] = {
    kind(17, kAs2Fields),
    kind(10, kAs3Fields),
    kind(26, kAs4Fields),
    kind(18, kAs5Fields),
};

// (1000 * n) / 255 with the product in 32-bit integers.
std::optional<double> current(std::int32_t n) {
    std::int32_t m;
    if (__builtin_mul_overflow(1000, n, &m))
        return std::nullopt;
    return static_cast<double>(m) / 255.0;
}

// ((1000 * n * 2) / 255) / k with the products in 32-bit integers, in that order.
std::optional<double> doubledCurrent(std::int32_t n, double k) {
    std::int32_t m;
    std::int32_t m2;
    if (__builtin_mul_overflow(1000, n, &m) || __builtin_mul_overflow(m, 2, &m2))
        return std::nullopt;
    return (static_cast<double>(m2) / 255.0) / k;
}

std::optional<double> temperature(std::int32_t n) {
    std::int32_t m;
    if (__builtin_mul_overflow(5, n, &m))
        return std::nullopt;
    const double v = ((static_cast<double>(m) / 255.0) - 2.5) / 4.0 + 5.0 / 3.0;
    const double r = 2.1952 * 1000000.0 + (1.8639 - v) / (3.88 * 0.000001);
    if (!(r >= 0.0))
        return std::nullopt;
    return -1481.96 + std::sqrt(r);
}

} // namespace

int frameLength(ChannelGroup g) {
    return kKinds[static_cast<int>(g)].length;
}

std::span<const FieldSpec> frameFields(ChannelGroup g) {
    const FrameKind& k = kKinds[static_cast<int>(g)];
    return {k.fields, static_cast<std::size_t>(k.fieldCount)};
}

std::optional<double> convertField(Conversion c, std::int32_t n) {
    switch (c) {
    case C::Raw:
        return static_cast<double>(n);
    case C::Battery: {
        std::int32_t d;
        if (__builtin_sub_overflow(n, 113, &d))
            return std::nullopt;
        return 3.7 + static_cast<double>(d) * 0.007;
    }
    case C::Current:
        return current(n);
    case C::CurrentDiv3:
        if (auto v = current(n))
            return *v / 3.0;
        return std::nullopt;
    case C::CurrentDiv2:
        if (auto v = current(n))
            return *v / 2.0;
        return std::nullopt;
    case C::CurrentTimes2:
        if (auto v = current(n))
            return *v * 2.0;
        return std::nullopt;
    case C::DoubledCurrentDiv1_5:
        return doubledCurrent(n, 1.5);
    case C::DoubledCurrentDiv1_3:
        return doubledCurrent(n, 1.3);
    case C::DoubledCurrentDiv1_6:
        return doubledCurrent(n, 1.6);
    case C::Bus:
        return (((static_cast<double>(n) / 255.0) * 5.0) * 5.0) / 3.0;
    case C::Temperature:
        return temperature(n);
    }
    return std::nullopt;
}

LineKind classifyLine(QStringView line, CompactLine& compact) {
    const char16_t* s = reinterpret_cast<const char16_t*>(line.utf16());
    const qsizetype n = line.size();

    // The text test looks at the upper-cased line with its blanks.
    if (n >= 3 && upperUnit(s[0]) == u'A' && upperUnit(s[1]) == u'S' && upperUnit(s[2]) == u'1')
        return LineKind::Text;

    // Frames are tested on the compact line; none is longer than kMaxFrameLength.
    int len = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (isDroppedBlank(c))
            continue;
        if (len == kMaxFrameLength)
            return LineKind::Ignored;
        compact.chars[static_cast<std::size_t>(len++)] = upperUnit(c);
    }
    compact.length = len;
    if (len < 3 || compact.chars[0] != u'A' || compact.chars[1] != u'S')
        return LineKind::Ignored;
    const char16_t digit = compact.chars[2];
    if (digit < u'2' || digit > u'5')
        return LineKind::Ignored;
    const auto group = static_cast<ChannelGroup>(digit - u'2');
    if (len != frameLength(group))
        return LineKind::Ignored;
    return static_cast<LineKind>(static_cast<int>(LineKind::AS2) + static_cast<int>(group));
}

int decodeFields(ChannelGroup g, const CompactLine& compact, FieldValue* out) {
    const FrameKind& k = kKinds[static_cast<int>(g)];
    int written = 0;
    for (int i = 0; i < k.fieldCount; ++i) {
        const FieldSpec& f = k.fields[i];
        const QStringView text(compact.chars.data() + (f.start - 1), f.length);
        if (const auto v = convertField(f.conversion, parseHexField(text)))
            out[written++] = {f.channel, *v};
    }
    return written;
}

namespace {

// Decodes one line of a pass: logs a text line, stores a frame.
class LineDecoder {
public:
    LineDecoder(TelemetryStore& store, QString& log) : store_(store), log_(log) {}

    void operator()(QStringView line) {
        const LineKind kind = classifyLine(line, compact_);
        if (kind == LineKind::Ignored)
            return;
        if (kind == LineKind::Text) {
            // A log append that cannot get its memory is skipped whole; the pass goes on.
            const qsizetype before = log_.size();
            try {
                appendUpperCased(line, log_);
                log_.append(u"\r\n");
            } catch (const std::bad_alloc&) {
                log_.truncate(before);
            }
            return;
        }
        const ChannelGroup group = groupOfKind(kind);
        FrameStore& fs = store_.storeOf(group);
        const std::int64_t slot = fs.beginFrame();
        if (!FrameStore::holdsSlot(slot))
            return; // counted, but there is no slot to fill
        const int count = decodeFields(group, compact_, fields_);
        for (int i = 0; i < count; ++i)
            fs.setValue(slot, fields_[i].channel, fields_[i].value);
    }

private:
    TelemetryStore& store_;
    QString& log_;
    CompactLine compact_;
    FieldValue fields_[kMaxFields];
};

} // namespace

void decodePass(QStringView text, TelemetryStore& store, QString& log) {
    LineDecoder decode(store, log);
    forEachCrLfLine(text, decode);
}

void decodeBlockText(QStringView raw, TelemetryStore& store, QString& log) {
    LineDecoder decode(store, log);
    forEachBlockLine(raw, decode);
}

} // namespace kestavo
