#pragma once

#include <QRandomGenerator>
#include <QString>

namespace gwsim {

// Everyday chat texts in English and Chinese for generated histories: mostly short lines, now
// and then a longer one, as people write. Deterministic for a given generator.
class Chatter {
public:
    explicit Chatter(quint32 seed) : _random(seed) {}

    // One message text; `chinese` picks the language.
    QString line(bool chinese);
    // A number in [low, high].
    int between(int low, int high);
    // True with the given chance in percent.
    bool chance(int percent);

private:
    QString sentence(bool chinese);

    QRandomGenerator _random;
};

} // namespace gwsim
