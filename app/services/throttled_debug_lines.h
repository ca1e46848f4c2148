#pragma once

#include <QString>

#include <cstdint>

namespace tovik {

// Debug lines on stderr under a tag, at most `perSecond` of them within one second of the
// monotonic clock; the rest of that second's lines are dropped.
class ThrottledDebugLines {
public:
    ThrottledDebugLines(QString tag, int perSecond) : _tag(std::move(tag)), _perSecond(perSecond) {}

    void print(const QString& line);

private:
    QString _tag;
    int _perSecond;
    // The second the lines were counted in, and how many.
    std::int64_t _second = -1;
    int _lines = 0;
};

} // namespace tovik
