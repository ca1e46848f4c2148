#pragma once

#include <QRect>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tovik::test {

// Each side of the rectangles, taken in order, moves one way only: from its place in `from`
// towards its place in `to`, never back (a flight that jitters or overshoots fails).
inline void expectMonotonicPath(const std::vector<QRect>& path, const QRect& from,
                                const QRect& to) {
    const std::function<int(const QRect&)> sides[] = {
        [](const QRect& r) { return r.left(); }, [](const QRect& r) { return r.top(); },
        [](const QRect& r) { return r.right(); }, [](const QRect& r) { return r.bottom(); }};
    const char* names[] = {"left", "top", "right", "bottom"};
    for (int s = 0; s < 4; ++s) {
        const auto& side = sides[s];
        const int direction = side(to) >= side(from) ? 1 : -1;
        int last = side(from);
        for (std::size_t i = 0; i < path.size(); ++i) {
            EXPECT_GE(direction * (side(path[i]) - last), 0)
                << "the " << names[s] << " side moved back at step " << i;
            last = side(path[i]);
        }
    }
}

} // namespace tovik::test
