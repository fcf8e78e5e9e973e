// The text log: an editable, non-wrapping multi-line text box built for long logs that
// grow at their end. Appending costs only what is appended, however long the log is.
#pragma once

#include "app/compact_text.h"

#include <QAbstractScrollArea>
#include <QString>
#include <vector>

namespace kestavo {

class LogView : public QAbstractScrollArea {
public:
    /// A place in the text: a line and a character offset in it.
    struct Pos {
        qsizetype line = 0;
        qsizetype col = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };

    explicit LogView(QWidget* parent = nullptr);

    /// Appends text at the very end, wherever the cursor is. CR LF, CR, LF and U+2029 each
    /// end a line. The view does not move.
    void appendText(QStringView text);

    /// Replaces the whole text.
    void setPlainText(QStringView text);
    /// The whole text, lines joined by LF.
    QString toPlainText() const;

    qsizetype lineCount() const { return static_cast<qsizetype>(starts_.size()); }
    QString line(qsizetype i) const {
        return text_.mid(starts_[static_cast<std::size_t>(i)], lineLength(i));
    }

    Pos cursorPosition() const { return cursor_; }
    void setCursorPosition(Pos p, bool keepAnchor = false);
    QString selectedText() const;
    void selectAll();

    /// Inserts text at the cursor, replacing the selection, as typing or pasting does.
    void insertText(QStringView text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    qsizetype lineLength(qsizetype i) const {
        const auto next = static_cast<std::size_t>(i + 1);
        return (next < starts_.size() ? starts_[next] : text_.size()) - starts_[i];
    }
    qsizetype offsetOf(Pos p) const { return starts_[p.line] + p.col; }
    Pos clamp(Pos p) const;
    Pos selectionStart() const { return std::min(cursor_, anchor_); }
    Pos selectionEnd() const { return std::max(cursor_, anchor_); }
    bool hasSelection() const { return cursor_ != anchor_; }
    void removeSelection();
    void removeRange(Pos from, Pos to);
    void noteLineLength(qsizetype length);
    int xOf(qsizetype line, qsizetype col) const;
    qsizetype colAt(qsizetype line, int x) const;
    Pos posAt(const QPoint& point) const;
    int visibleLines() const;
    void updateScrollBars();
    void ensureCursorVisible();
    void edited();

    // All lines one after another, and where each begins: appending a line costs no
    // allocation of its own.
    CompactText text_;
    std::vector<qsizetype> starts_{0};
    Pos cursor_;
    Pos anchor_;
    qsizetype longest_ = 0; // characters of the longest line seen
};

} // namespace kestavo
