#include "app/models/compact_text.h"

namespace kestavo {

namespace {

bool allLatin1(QStringView s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Latin-1 bytes of text that is known to fit, written at dst.
void toLatin1(QStringView s, char* dst) {
    for (QChar c : s)
        *dst++ = static_cast<char>(c.unicode());
}

} // namespace

void CompactText::widenUnlessLatin1(QStringView s) {
    if (wide_ || allLatin1(s))
        return;
    wideText_ = QString::fromLatin1(narrow_);
    narrow_ = QByteArray();
    wide_ = true;
}

void CompactText::append(QStringView s) {
    widenUnlessLatin1(s);
    if (wide_) {
        wideText_ += s;
        return;
    }
    const qsizetype old = narrow_.size();
    narrow_.resize(old + s.size());
    toLatin1(s, narrow_.data() + old);
}

void CompactText::insert(qsizetype at, QStringView s) {
    widenUnlessLatin1(s);
    if (wide_) {
        wideText_.insert(at, s);
        return;
    }
    QByteArray bytes(s.size(), Qt::Uninitialized);
    toLatin1(s, bytes.data());
    narrow_.insert(at, bytes);
}

void CompactText::remove(qsizetype at, qsizetype n) {
    if (wide_)
        wideText_.remove(at, n);
    else
        narrow_.remove(at, n);
}

void CompactText::clear() {
    narrow_.clear();
    wideText_.clear();
    wide_ = false;
}

QString CompactText::mid(qsizetype at, qsizetype n) const {
    if (wide_)
        return wideText_.mid(at, n);
    return QString::fromLatin1(narrow_.constData() + at, n);
}

} // namespace kestavo
