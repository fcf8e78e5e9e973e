#include "base/ini/settings_lines.h"

namespace kestavo {

void forEachLine(QStringView text, const std::function<void(int number, QStringView line)>& visit) {
    int number = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        visit(++number, text.sliced(start, end - start));
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
            text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

IniLine readIniLine(QStringView line) {
    const QStringView text = line.trimmed();
    if (text.isEmpty() || text.front() == u'#' || text.front() == u';')
        return {IniLine::Kind::Nothing, text, {}, {}};
    if (text.front() == u'[') {
        if (text.back() != u']')
            return {IniLine::Kind::Unclosed, text, {}, {}};
        return {IniLine::Kind::Section, text, text.sliced(1, text.size() - 2).trimmed(), {}};
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {IniLine::Kind::NoEntry, text, {}, {}};
    return {IniLine::Kind::Entry, text, text.first(eq).trimmed(), text.sliced(eq + 1).trimmed()};
}

} // namespace kestavo
