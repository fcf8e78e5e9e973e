// The lines of the settings files: the numbered lines that conf.ini and channel_limits.ini
// are read in, and what a line of a file in sections (an INI file: "[section]" headers,
// "key = value" entries, "#" and ";" comments) holds, as channel_limits.ini is read.
#pragma once

#include <QStringView>
#include <functional>

namespace kestavo {

/// Calls `visit` with each line of `text` and its number, counted from 1. Lines end at LF,
/// CR LF or a lone CR, the end not included; a last line without an end counts, and an empty
/// text has no lines.
void forEachLine(QStringView text, const std::function<void(int number, QStringView line)>& visit);

/// What a line of a file in sections holds; blanks (any white space) around the line and
/// around each of its parts are dropped.
struct IniLine {
    enum class Kind {
        Nothing,  ///< an empty line, or a comment: "#" or ";" first
        Section,  ///< "[" first and "]" last; `name` lies between them
        Unclosed, ///< "[" first without "]" last
        Entry,    ///< "key = value", split at the first "="; `name` is the key
        NoEntry,  ///< anything else: no "=" in it
    };
    Kind kind;
    QStringView text;  ///< the whole line
    QStringView name;  ///< the section's name or the entry's key
    QStringView value; ///< the entry's value
};

/// Reads one line of a file in sections.
IniLine readIniLine(QStringView line);

} // namespace kestavo
