// Text kept one byte a character while every character fits in Latin-1, as a log of
// beacon text nearly always does, and two bytes a character from the first one that does
// not. Offsets count characters (UTF-16 code units) either way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestavo {

class CompactText {
public:
    qsizetype size() const { return wide_ ? wideText_.size() : narrow_.size(); }
    bool isWide() const { return wide_; }

    void append(QStringView s);
    void insert(qsizetype at, QStringView s);
    void remove(qsizetype at, qsizetype n);
    void clear();

    /// The characters from `at`, `n` of them.
    QString mid(qsizetype at, qsizetype n) const;
    QChar at(qsizetype i) const {
        return wide_ ? wideText_[i] : QChar(static_cast<uchar>(narrow_[i]));
    }

private:
    // Switches the store to two bytes a character, copying what it holds, unless it is
    // already wide or every character of `s` fits in Latin-1.
    void widenUnlessLatin1(QStringView s);

    QByteArray narrow_;
    QString wideText_;
    bool wide_ = false;
};

} // namespace kestavo
