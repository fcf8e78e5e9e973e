// Packing lines for the archive: the decode library says what a line is and what its
// channels hold; values are stored as the exact doubles it gave.
#include "archive/line_encoding.h"

#include "decode/frame_decoder.h"
#include "decode/uppercase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestavo::archive {

static_assert(std::endian::native == std::endian::little,
              "values blobs are stored as the machine's little-endian doubles");

namespace {

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();
// One confidence byte spans 0 to 1 in 255 steps: finer than the two decimals shown.
constexpr float kConfidenceSteps = 255.0f;

std::string packValues(const std::vector<double>& values) {
    std::string blob(values.size() * sizeof(double), '\0');
    std::memcpy(blob.data(), values.data(), blob.size());
    return blob;
}

} // namespace

const char* kindTag(FrameKind kind) {
    constexpr const char* tags[] = {"AS1", "AS2", "AS3", "AS4", "AS5"};
    return tags[static_cast<int>(kind) - 1];
}

std::optional<FrameKind> kindOfTag(std::string_view tag) {
    if (tag.size() != 3 || (tag[0] != 'A' && tag[0] != 'a') || (tag[1] != 'S' && tag[1] != 's') ||
        tag[2] < '1' || tag[2] > '5')
        return std::nullopt;
    return static_cast<FrameKind>(tag[2] - '0');
}

FrameKind kindOfGroup(ChannelGroup group) {
    return static_cast<FrameKind>(static_cast<int>(group) + 2);
}

ChannelGroup groupOfKind(FrameKind kind) {
    return static_cast<ChannelGroup>(static_cast<int>(kind) - 2);
}

int channelCountOf(FrameKind kind) {
    if (kind == FrameKind::AS1)
        return 0;
    const ChannelGroup group = groupOfKind(kind);
    return lastChannel(group) - firstChannel(group) + 1;
}

std::optional<double> StoredFrame::value(int channel) const {
    const auto group = groupOf(channel);
    if (!group || kindOfGroup(*group) != key.kind)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(channel - firstChannel(*group));
    if (index >= values.size() || std::isnan(values[index]))
        return std::nullopt;
    return values[index];
}

QString sameLineKeyOf(std::string_view text) {
    const QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    CompactLine compact;
    const LineKind kind = classifyLine(line, compact);
    if (kind == LineKind::Ignored)
        return {};
    if (kind != LineKind::Text)
        return QString(reinterpret_cast<const QChar*>(compact.chars.data()), compact.length);
    QString upper;
    appendUpperCased(line, upper);
    return upper;
}

std::optional<EncodedLine> encodeLine(const LineInput& line) {
    EncodedLine out;
    if (line.text.empty()) {
        // An imported frame known by its values alone.
        const int n = channelCountOf(line.kind);
        if (n == 0 || static_cast<int>(line.values.size()) != n)
            return std::nullopt;
        out.kind = line.kind;
        out.values = packValues(line.values);
        return out;
    }
    const QString text = QString::fromUtf8(line.text.data(), qsizetype(line.text.size()));
    CompactLine compact;
    const LineKind kind = classifyLine(text, compact);
    if (kind == LineKind::Ignored)
        return std::nullopt;
    if (kind == LineKind::Text) {
        out.kind = FrameKind::AS1;
        appendUpperCased(text, out.sameLineKey);
    } else {
        const ChannelGroup group = groupOfKind(kind);
        out.kind = kindOfGroup(group);
        out.sameLineKey =
            QString(reinterpret_cast<const QChar*>(compact.chars.data()), compact.length);
        FieldValue fields[kMaxFields];
        const int n = decodeFields(group, compact, fields);
        std::vector<double> values(static_cast<std::size_t>(channelCountOf(out.kind)), kAbsent);
        for (int i = 0; i < n; ++i)
            values[static_cast<std::size_t>(fields[i].channel - firstChannel(group))] =
                fields[i].value;
        out.values = packValues(values);
    }
    out.confidence.reserve(line.confidence.size());
    for (float c : line.confidence) {
        const float v = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
        out.confidence.push_back(static_cast<char>(std::lround(v * kConfidenceSteps)));
    }
    return out;
}

std::vector<double> decodeValues(const void* blob, int bytes) {
    std::vector<double> values(static_cast<std::size_t>(std::max(bytes, 0)) / sizeof(double));
    if (!values.empty())
        std::memcpy(values.data(), blob, values.size() * sizeof(double));
    return values;
}

std::optional<double> valueInBlob(const void* blob, int bytes, int index) {
    const auto offset = static_cast<std::size_t>(index) * sizeof(double);
    if (index < 0 || offset + sizeof(double) > static_cast<std::size_t>(std::max(bytes, 0)))
        return std::nullopt;
    double v;
    std::memcpy(&v, static_cast<const char*>(blob) + offset, sizeof v);
    if (std::isnan(v))
        return std::nullopt;
    return v;
}

std::vector<float> decodeConfidence(const void* blob, int bytes) {
    std::vector<float> out(static_cast<std::size_t>(std::max(bytes, 0)));
    const auto* p = static_cast<const unsigned char*>(blob);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(p[i]) / kConfidenceSteps;
    return out;
}

} // namespace kestavo::archive
