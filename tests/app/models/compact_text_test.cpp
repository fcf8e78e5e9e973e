/*
 * Checks that CompactText edits text alike in its narrow and wide states, and that only text
 * beyond Latin-1 makes it wide.
 */
#include "app/models/compact_text.h"

#include <gtest/gtest.h>

using kestavo::CompactText;

TEST(CompactText, StaysNarrowForLatin1AndWidensOnce) {
    CompactText t;
    t.append(u"AS1 HELLO");
    t.append(QString::fromUtf16(u" \u00C9T\u00C9"));
    EXPECT_FALSE(t.isWide());
    EXPECT_EQ(t.mid(0, t.size()), QString::fromUtf16(u"AS1 HELLO \u00C9T\u00C9"));
    t.insert(4, QString::fromUtf16(u"\U00010400 "));
    EXPECT_TRUE(t.isWide());
    EXPECT_EQ(t.mid(0, t.size()), QString::fromUtf16(u"AS1 \U00010400 HELLO \u00C9T\u00C9"));
    // Sizes count UTF-16 units: 9 + 4 + 3 = 16, as U+10400 takes two, the first being 0xD801.
    EXPECT_EQ(t.size(), 16);
    EXPECT_EQ(t.at(4), QChar(0xD801));
}

TEST(CompactText, EditsAlikeNarrowOrWide) {
    for (bool wide : {false, true}) {
        CompactText t;
        t.append(wide ? QString::fromUtf16(u"\u4E00abcdef") : QString("xabcdef"));
        t.remove(1, 2);
        t.insert(3, u"XY");
        EXPECT_EQ(t.mid(1, 6), "cdXYef") << wide;
        EXPECT_EQ(t.isWide(), wide);
        // Clearing also returns a wide text to narrow.
        t.clear();
        EXPECT_EQ(t.size(), 0);
        EXPECT_FALSE(t.isWide());
    }
}
