// The text log's view: an editable, non-wrapping multi-line text box built for long logs
// that grow at their end. It paints the log text, turns keys and mouse into edits of it and
// scrolls; the text itself, its cursor and its edits live in LogText.
#pragma once

#include "app/models/log_text.h"

#include <QAbstractScrollArea>
#include <QString>

namespace kestavo {

class LogView : public QAbstractScrollArea {
public:
    using Pos = LogText::Pos;

    explicit LogView(QWidget* parent = nullptr);

    /// Appends text at the very end, wherever the cursor is. CR LF, CR, LF and U+2029 each
    /// end a line. The view does not move.
    void appendText(QStringView text);

    /// Replaces the whole text.
    void setPlainText(QStringView text);
    /// The whole text, lines joined by LF.
    QString toPlainText() const { return text_.toPlainText(); }

    qsizetype lineCount() const { return text_.lineCount(); }
    QString line(qsizetype i) const { return text_.line(i); }
    /// The text shown, with its cursor and selection.
    const LogText& text() const { return text_; }

    Pos cursorPosition() const { return text_.cursor(); }
    void setCursorPosition(Pos p, bool keepAnchor = false);
    QString selectedText() const { return text_.selectedText(); }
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
    int xOf(qsizetype line, qsizetype col) const;
    qsizetype colAt(qsizetype line, int x) const;
    Pos posAt(const QPoint& point) const;
    int visibleLines() const;
    void updateScrollBars();
    void ensureCursorVisible();
    void edited();

    LogText text_;
};

} // namespace kestavo
