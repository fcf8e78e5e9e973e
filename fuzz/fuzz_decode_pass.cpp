// The decode pass over two texts in a row, with its store and log: what must always hold.
#include "decode/frame_decoder.h"
#include "fuzz/fuzz_util.h"

#include <cmath>

using namespace kestavo;
using namespace kestavo::fuzz;

namespace {

// Both this model and the arrays it is compared with use the numeric value of ChannelGroup as the
// index, so index 0 stands for AS2 frames and index 3 for AS5 frames.
struct Counts {
    std::array<std::int64_t, kGroupCount> frames{};
    qsizetype textLines = 0;
    qsizetype textChars = 0;
};

// What a pass over text adds, worked out line by line from the line rules alone.
Counts expected(QStringView text) {
    Counts c;
    forEachCrLfLine(text, [&c](QStringView line) {
        QString upper;
        for (QChar ch : line)
            upper += QChar(ch.unicode() >= u'a' && ch.unicode() <= u'z' ? ch.unicode() - 32
                                                                        : ch.unicode());
        // The AS1 test looks at the line with its blanks still in place, so a line starting with a
        // blank is no text line here. It cannot pass as a frame either, since the frame test wants
        // a third character of 2 to 5. The return leaves only the lambda, and the next line
        // follows.
        if (line.size() >= 3 && upper.startsWith(u"AS1")) {
            ++c.textLines;
            // The two extra characters are the CR LF the log puts after each text line: a line of
            // 5 characters adds 7.
            c.textChars += line.size() + 2;
            return;
        }
        QString compact = upper;
        compact.remove(u' ');
        // Compact length expected for each group, in index order. A line counts only when length
        // and tag agree: 17 characters starting AS2 add to index 0, while 17 characters starting
        // AS3 add nothing, because AS3 needs 10.
        const int lengths[] = {17, 10, 26, 18};
        for (int g = 0; g < kGroupCount; ++g)
            if (compact.size() == lengths[g] && compact.startsWith(u"AS") &&
                compact[2] == QChar(u'2' + g))
                ++c.frames[static_cast<std::size_t>(g)];
    });
    return c;
}

// Lines whose tag or digits are not ASCII after upper-casing are left out of the model.
bool asciiOnly(QStringView text) {
    // The model upper-cases only a to z, so its exact counts are compared only for text where that
    // is the whole of upper-casing.
    for (QChar ch : text)
        if (ch.unicode() >= 0x80)
            return false;
    return true;
}

void checkStore(const TelemetryStore& store) {
    for (ChannelGroup g : kAllGroups) {
        const FrameStore& fs = store.storeOf(g);
        require(fs.frameCount() >= 0, "counter is not negative");
        if (g == ChannelGroup::AS5)
            require(fs.frameCount() <= kAs5CounterLimit, "AS5 counter stops at 32767");
        // Slots 1 to this number may hold frame values. After 3 frames, slots from 4 up must still
        // read 0; once the count reaches kSlotCount, only the other groups' channels are held to
        // 0.
        const std::int64_t filled = std::min<std::int64_t>(fs.frameCount(), kSlotCount);
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            for (int ch = 0; ch < kChannelCount; ++ch) {
                const double v = *fs.valueAt(slot, ch);
                const bool inGroup = ch >= firstChannel(g) && ch <= lastChannel(g);
                if (slot > filled || !inGroup)
                    require(v == 0.0, "unfilled slots and other groups' channels stay 0");
                require(std::isfinite(v), "every value is finite");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const QString all = utf16(data + 1, size - 1);
    // The first byte sets the cut, from 0 to 510 code units and no further than the text's end.
    // Either part may be empty, and the cut may fall inside a line or between CR and LF.
    const qsizetype split = std::min<qsizetype>(all.size(), data[0] * 2);
    const QStringView first = QStringView(all).first(split);
    const QStringView second = QStringView(all).sliced(split);

    TelemetryStore store;
    QString log;
    std::array<std::int64_t, kGroupCount> before{};
    // One store and one log run through all three passes. Repeating the first text shows that
    // decoding the same frames again adds to the counters instead of leaving them alone.
    for (QStringView text : {first, second, first}) {
        const qsizetype logBefore = log.size();
        decodePass(text, store, log);
        const Counts c = expected(text);
        for (int g = 0; g < kGroupCount; ++g) {
            const std::int64_t now = store.storeOf(static_cast<ChannelGroup>(g)).frameCount();
            require(now >= before[static_cast<std::size_t>(g)], "counters never fall");
            if (asciiOnly(text)) {
                std::int64_t want =
                    before[static_cast<std::size_t>(g)] + c.frames[static_cast<std::size_t>(g)];
                // Index 3 is AS5, whose counter stops at its limit: from 32766, two more frames
                // give 32767, not 32768. The other groups are compared uncapped.
                if (g == 3)
                    want = std::min(want, kAs5CounterLimit);
                require(now == want, "every recognised frame counts once per pass");
            }
            // The next pass is measured from here, so each comparison covers one pass only.
            before[static_cast<std::size_t>(g)] = now;
        }
        if (asciiOnly(text))
            require(log.size() - logBefore == c.textChars, "the log grows by the text lines");
        require(log.endsWith(u"\r\n") || log.size() == logBefore || log.isEmpty(),
                "log lines end in CR LF");
    }
    checkStore(store);

    // The raw block text of the input box decodes as the same text with CR LF breaks.
    TelemetryStore viaBlocks;
    // Each form gets its own empty store and log, so that nothing from the passes above enters the
    // comparison.
    QString blocksLog;
    decodeBlockText(first, viaBlocks, blocksLog);
    QString crlf = first.toString();
    crlf.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    TelemetryStore viaCrLf;
    QString crlfLog;
    decodePass(crlf, viaCrLf, crlfLog);
    require(blocksLog == crlfLog, "block text logs as its CR LF form");
    for (ChannelGroup g : kAllGroups)
        require(viaBlocks.storeOf(g).frameCount() == viaCrLf.storeOf(g).frameCount(),
                "block text counts as its CR LF form");
    return 0;
}
