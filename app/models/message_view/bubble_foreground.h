#pragma once

#include <QColor>

namespace tovik {

// The foreground colours of a message bubble, handed to its text, stamp, media and file views.
// Both sets are read from the current palette when asked, so they follow the appearance.
struct BubbleForeground {
    QColor text;
    QColor link;
    QColor stamp;
    QColor tint;
    QColor icon;
    QColor fill;

    static BubbleForeground own();
    static BubbleForeground incoming();
    // Each colour interpolated linearly from `from` to `to` by `t`.
    static BubbleForeground lerp(const BubbleForeground& from, const BubbleForeground& to,
                                 double t);

    friend bool operator==(const BubbleForeground&, const BubbleForeground&) = default;
};

} // namespace tovik
