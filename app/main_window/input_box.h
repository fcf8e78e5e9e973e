// The input box: a plain-text box whose lines wrap at its right edge, except while it
// holds a line so long that wrapping it would hold the window up for seconds. Lines that do
// not decode as meant carry a wavy underline, and resting the mouse on one tells why.
#pragma once

#include <QPlainTextEdit>

namespace kestavo {

class InputBox : public QPlainTextEdit {
public:
    /// Longest line that is wrapped; a longer one turns wrapping off until it is gone.
    static constexpr qsizetype kLongestWrappedLine = 10000;

    /// The colour of the marks under damaged lines.
    static const QColor kMarkColor;

    explicit InputBox(QWidget* parent = nullptr);

    /// Turns wrapping back on once no line is longer than kLongestWrappedLine.
    void rewrapIfShort();

    /// What is wrong with the line at a point of the viewport, one finding a line; empty
    /// where there is no line or nothing is wrong with it.
    QString findingsAt(QPoint viewportPos) const;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

} // namespace kestavo
