// The input box: a plain-text box whose lines wrap at its right edge, except while it
// holds a line so long that wrapping it would hold the window up for seconds.
#pragma once

#include <QPlainTextEdit>

namespace kestavo {

class InputBox : public QPlainTextEdit {
public:
    /// Longest line that is wrapped; a longer one turns wrapping off until it is gone.
    static constexpr qsizetype kLongestWrappedLine = 10000;

    explicit InputBox(QWidget* parent = nullptr);

    /// Turns wrapping back on once no line is longer than kLongestWrappedLine.
    void rewrapIfShort();

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace kestavo
