#include "app/models/log_text.h"

namespace kestavo {

namespace {

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator;
}

// Calls f(piece, endsLine) for the pieces of text between line breaks.
template <typename F> void forEachPiece(QStringView text, F&& f) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        f(text.sliced(start, i - start), true);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    f(text.sliced(start), false);
}

} // namespace

void LogText::append(QStringView text) {
    forEachPiece(text, [this](QStringView piece, bool endsLine) {
        text_.append(piece);
        noteLineLength(text_.size() - starts_.back());
        if (endsLine)
            starts_.push_back(text_.size());
    });
}

void LogText::clear() {
    text_.clear();
    starts_.assign(1, 0);
    longest_ = 0;
    cursor_ = anchor_ = {};
}

QString LogText::toPlainText() const {
    QString out;
    out.reserve(text_.size() + lineCount());
    for (qsizetype i = 0; i < lineCount(); ++i) {
        if (i > 0)
            out += u'\n';
        out += line(i);
    }
    return out;
}

LogText::Pos LogText::clamp(Pos p) const {
    p.line = std::clamp<qsizetype>(p.line, 0, lineCount() - 1);
    p.col = std::clamp<qsizetype>(p.col, 0, lineLength(p.line));
    return p;
}

LogText::Pos LogText::before(Pos p) const {
    if (p.col > 0)
        return {p.line, p.col - 1};
    return p.line > 0 ? Pos{p.line - 1, lineLength(p.line - 1)} : p;
}

LogText::Pos LogText::after(Pos p) const {
    if (p.col < lineLength(p.line))
        return {p.line, p.col + 1};
    return p.line < lineCount() - 1 ? Pos{p.line + 1, 0} : p;
}

void LogText::setCursor(Pos p, bool keepAnchor) {
    cursor_ = clamp(p);
    if (!keepAnchor)
        anchor_ = cursor_;
}

void LogText::selectAll() {
    anchor_ = {};
    cursor_ = end();
}

QString LogText::selectedText() const {
    const Pos a = selectionStart();
    const Pos b = selectionEnd();
    const qsizetype firstEnd = a.line == b.line ? b.col : lineLength(a.line);
    QString out = text_.mid(offsetOf(a), firstEnd - a.col);
    for (qsizetype i = a.line + 1; i <= b.line; ++i) {
        out += u'\n';
        out += text_.mid(startOf(i), i == b.line ? b.col : lineLength(i));
    }
    return out;
}

void LogText::removeRange(Pos a, Pos b) {
    if (a == b)
        return;
    const qsizetype from = offsetOf(a);
    const qsizetype removed = offsetOf(b) - from;
    text_.remove(from, removed);
    starts_.erase(starts_.begin() + a.line + 1, starts_.begin() + b.line + 1);
    for (auto i = static_cast<std::size_t>(a.line + 1); i < starts_.size(); ++i)
        starts_[i] -= removed;
}

void LogText::removeSelection() {
    const Pos a = selectionStart();
    removeRange(a, selectionEnd());
    cursor_ = anchor_ = a;
}

void LogText::removeBackward() {
    if (!hasSelection())
        anchor_ = before(cursor_);
    removeSelection();
}

void LogText::removeForward() {
    if (!hasSelection())
        anchor_ = after(cursor_);
    removeSelection();
}

void LogText::insert(QStringView text) {
    removeSelection();
    const qsizetype at = offsetOf(cursor_);
    QString joined;
    std::vector<qsizetype> newStarts; // where the lines that the text opens begin
    forEachPiece(text, [&](QStringView piece, bool endsLine) {
        joined += piece;
        if (endsLine)
            newStarts.push_back(at + joined.size());
    });
    text_.insert(at, joined);
    const qsizetype added = joined.size();
    for (auto i = static_cast<std::size_t>(cursor_.line + 1); i < starts_.size(); ++i)
        starts_[i] += added;
    starts_.insert(starts_.begin() + cursor_.line + 1, newStarts.begin(), newStarts.end());
    const qsizetype firstLine = cursor_.line;
    cursor_.line += static_cast<qsizetype>(newStarts.size());
    cursor_.col = at + added - startOf(cursor_.line);
    anchor_ = cursor_;
    for (qsizetype i = firstLine; i <= cursor_.line; ++i)
        noteLineLength(lineLength(i));
}

} // namespace kestavo
