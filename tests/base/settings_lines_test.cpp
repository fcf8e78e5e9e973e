// The lines the settings files are read in: where a line ends, and what a line of a file in
// sections holds.
#include "base/ini/settings_lines.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

using kestavo::IniLine;

namespace {

// Each line as "NUMBER:TEXT", a lone CR or LF left in the text shown as \r or \n.
std::vector<QString> linesOf(const QString& text) {
    std::vector<QString> lines;
    // The callback gets a view, which can't be edited, so each line is copied into a QString
    // before its marks are replaced.
    kestavo::forEachLine(text, [&](int number, QStringView line) {
        QString shown = line.toString();
        shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
        lines.push_back(QString::number(number) + u':' + shown);
    });
    return lines;
}

} // namespace

// Line numbers start at 1 and count empty lines too. An ending closes its line without opening
// another, so "a\n" is one line and an empty text has none.
TEST(SettingsLines, LinesEndAtLfCrLfOrALoneCr) {
    struct Case {
        const char* text;
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"1:a"}},
        {"a\n", {"1:a"}},
        {"a\nb", {"1:a", "2:b"}},
        {"a\r\nb\r\n", {"1:a", "2:b"}},
        {"a\rb\r", {"1:a", "2:b"}},
        {"a\r\r\nb", {"1:a", "2:", "3:b"}},
        {"a\n\r\nb", {"1:a", "2:", "3:b"}},
        {"\n\n", {"1:", "2:"}},
        {"a\n\rb", {"1:a", "2:", "3:b"}},
        {" a \t\n", {"1: a \t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(linesOf(QString::fromUtf8(c.text)), c.lines);
    }
}

TEST(SettingsLines, ALineOfAFileInSectionsIsReadWithoutItsBlanks) {
    using Kind = IniLine::Kind;
    struct Case {
        const char* line;
        Kind kind;
        const char* name;
        const char* value;
    };
    // The first character after the blanks decides first: # or ; gives Nothing, and [ needs ] as
    // the last character, so "[x] # note" and "[x = 1" are both Unclosed. Other lines split at
    // their first =, so "a = b = c" has the value "b = c".
    const Case cases[] = {
        {"", Kind::Nothing, "", ""},
        {" \t ", Kind::Nothing, "", ""},
        {"# a = b", Kind::Nothing, "", ""},
        {"  ; [x]", Kind::Nothing, "", ""},
        {"[x]", Kind::Section, "x", ""},
        {" [ x y ]\t", Kind::Section, "x y", ""},
        {"[]", Kind::Section, "", ""},
        {"[a=b]", Kind::Section, "a=b", ""},
        {"[[x]]", Kind::Section, "[x]", ""},
        {"[x", Kind::Unclosed, "", ""},
        {"[x] # note", Kind::Unclosed, "", ""},
        {"[x = 1", Kind::Unclosed, "", ""},
        {"key = value", Kind::Entry, "key", "value"},
        {"\tKey=Value  ", Kind::Entry, "Key", "Value"},
        {"a = b = c", Kind::Entry, "a", "b = c"},
        {"= v", Kind::Entry, "", "v"},
        {"k =", Kind::Entry, "k", ""},
        {"k = v # not a comment", Kind::Entry, "k", "v # not a comment"},
        {"x]", Kind::NoEntry, "", ""},
        {"just words", Kind::NoEntry, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString text = QString::fromUtf8(c.line);
        const IniLine line = kestavo::readIniLine(text);
        EXPECT_EQ(line.kind, c.kind);
        // Whatever the kind, the trimmed line is kept whole: "  ; [x]" gives "; [x]" though its
        // name and value are empty.
        EXPECT_EQ(line.text, text.trimmed());
        EXPECT_EQ(line.name, QString::fromUtf8(c.name));
        EXPECT_EQ(line.value, QString::fromUtf8(c.value));
    }
}
