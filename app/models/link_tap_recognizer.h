#pragma once

#include <QPointF>

#include <functional>

namespace tovik {

// What a link inside laid-out text does when the pointer acts on it: the text view hit-tests the
// pointer against its spans and hands the gesture to the span's recognizer. Whoever builds the
// spans owns the recognizers and drops them with the spans.
class LinkTapRecognizer {
public:
    std::function<void()> onTap;
    // Secondary button released, at the pointer's global position.
    std::function<void(QPointF globalPosition)> onSecondaryTapUp;
    std::function<void(QPointF position)> onLongPress;

    void tap() const {
        if (onTap) {
            onTap();
        }
    }
    void secondaryTapUp(QPointF globalPosition) const {
        if (onSecondaryTapUp) {
            onSecondaryTapUp(globalPosition);
        }
    }
    void longPress(QPointF position) const {
        if (onLongPress) {
            onLongPress(position);
        }
    }
};

} // namespace tovik
