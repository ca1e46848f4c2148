#pragma once

#include <QStringView>

namespace tovik {

// A text as a scan reads it, one counted look at a code unit at a time, so that the scan can say
// what a text cost it: a scan over text from other users must read each unit a bounded number of
// times, whatever the text.
class CountedText {
public:
    explicit CountedText(QStringView text) : _text(text) {}

    QStringView view() const { return _text; }
    qsizetype size() const { return _text.size(); }
    char16_t operator[](qsizetype i) {
        ++_reads;
        return _text[i].unicode();
    }
    qsizetype reads() const { return _reads; }

private:
    QStringView _text;
    qsizetype _reads = 0;
};

} // namespace tovik
