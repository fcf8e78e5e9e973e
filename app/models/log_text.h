// The text of the text log with its cursor and selection, and the edits made to it: no
// widgets, no painting. Lines are kept as one compact text and the offsets where each line
// begins, so that appending a line costs only the line, however long the log is.
#pragma once

#include "app/models/compact_text.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <compare>
#include <vector>

namespace kestavo {

class LogText {
public:
    /// A place in the text: a line and a character offset in it.
    struct Pos {
        qsizetype line = 0;
        qsizetype col = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };

    /// Appends text at the very end, wherever the cursor is. CR LF, CR, LF and U+2029 each
    /// end a line.
    void append(QStringView text);
    /// Empties the text and puts the cursor at its start.
    void clear();
    /// The whole text, lines joined by LF.
    QString toPlainText() const;

    qsizetype lineCount() const { return static_cast<qsizetype>(starts_.size()); }
    qsizetype lineLength(qsizetype i) const {
        const auto next = static_cast<std::size_t>(i + 1);
        return (next < starts_.size() ? starts_[next] : text_.size()) - startOf(i);
    }
    QString line(qsizetype i) const { return text_.mid(startOf(i), lineLength(i)); }
    /// `n` characters of line `i` from column `col`.
    QString lineMid(qsizetype i, qsizetype col, qsizetype n) const {
        return text_.mid(startOf(i) + col, n);
    }
    QChar charAt(qsizetype i, qsizetype col) const { return text_.at(startOf(i) + col); }
    /// Characters of the longest line the text has had since it was last cleared; the
    /// figure does not shrink when lines are shortened.
    qsizetype longestLine() const { return longest_; }

    /// The nearest place that lies in the text.
    Pos clamp(Pos p) const;
    /// The place one character before or after `p`, across line ends; the start and the end
    /// of the text stay where they are.
    Pos before(Pos p) const;
    Pos after(Pos p) const;
    Pos end() const { return {lineCount() - 1, lineLength(lineCount() - 1)}; }

    /// The cursor, and the anchor that the selection runs to from it.
    Pos cursor() const { return cursor_; }
    Pos anchor() const { return anchor_; }
    /// Moves the cursor to the nearest place in the text; the selection follows it unless
    /// `keepAnchor`.
    void setCursor(Pos p, bool keepAnchor = false);
    void selectAll();
    bool hasSelection() const { return cursor_ != anchor_; }
    Pos selectionStart() const { return std::min(cursor_, anchor_); }
    Pos selectionEnd() const { return std::max(cursor_, anchor_); }
    /// The selected characters, lines joined by LF.
    QString selectedText() const;

    /// Replaces the selection by the text, as typing or pasting does; the cursor ends after
    /// it. Line breaks are taken as by append.
    void insert(QStringView text);
    /// Removes the selected characters, if any.
    void removeSelection();
    /// Removes the selection, or else the character before (after) the cursor, a line end
    /// included: the Backspace (Delete) key.
    void removeBackward();
    void removeForward();

private:
    qsizetype startOf(qsizetype i) const { return starts_[static_cast<std::size_t>(i)]; }
    qsizetype offsetOf(Pos p) const { return startOf(p.line) + p.col; }
    void removeRange(Pos from, Pos to);
    void noteLineLength(qsizetype length) { longest_ = std::max(longest_, length); }

    // All lines one after another, and where each begins: appending a line costs no
    // allocation of its own.
    CompactText text_;
    std::vector<qsizetype> starts_{0};
    Pos cursor_;
    Pos anchor_;
    qsizetype longest_ = 0;
};

} // namespace kestavo
