#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSinglePointEvent;

namespace vexo {

class ScreenSlot;
class SettlingGesture;

// Lets the user drag the top screen away to go back: an edge swipe with the mouse or the
// touchpad that starts in the leftmost 40 logical pixels of the entry. While the pointer drives
// the entry's animation the screen follows it exactly; on release the screen leaves (more than
// half way, or a flick faster than 300 logical pixels per second to the right) or springs back
// over 150 ms.
//
// The strip lets every event through to the content under it until the pointer has moved
// horizontally by the platform's drag distance; from then on the drag is the handler's, and the
// widget that saw the press is told that it ended outside.
//
// It also answers the system's predictive back events, which desktop platforms do not send.
class ScreenBackHandler : public QObject {
public:
    static constexpr int edgeWidth = 40;
    static constexpr double flingVelocity = 300.0; // logical pixels per second, to the right
    static constexpr double leaveBelow = 0.5;      // controller value
    static constexpr std::chrono::milliseconds springBackDuration{150};
    // The look followed here is the macOS one, which has the edge swipe.
    static constexpr bool platformHasEdgeSwipe = true;

    struct BackEvent {
        double progress = 0.0;
        bool fromButton = false;
    };

    ScreenBackHandler(ScreenSlot& slot, QWidget& entry);
    ~ScreenBackHandler() override;

    // Set by the stack: only the top covering entry is enabled, while popping is possible.
    void configure(bool enabled, std::function<void()> popAction);
    bool isEnabled() const { return _enabled; }
    // Whether the edge strip exists now.
    bool hasSwipeStrip() const;
    bool isDragging() const { return _drag.has_value() && _drag->tracking; }

    bool handleStartBackGesture(const BackEvent& event);
    void handleUpdateBackGestureProgress(const BackEvent& event);
    void handleCommitBackGesture();
    void handleCancelBackGesture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Drag {
        double downX;    // global
        double currentX; // global
        QPointer<QWidget> pressed;
        bool wheel = false;
        bool tracking = false;
        std::deque<std::pair<std::chrono::microseconds, double>> samples;
    };

    struct LastEvent {
        int type;
        quint64 timestamp;
        QPointF position;
        bool operator==(const LastEvent&) const = default;
    };

    bool alreadySeen(const QSinglePointEvent& event);
    void updateFilter();
    bool inStrip(QWidget* target, QPointF globalPosition) const;
    bool pointerPressed(QWidget* target, QPointF globalPosition, bool wheel);
    bool pointerMoved(double globalX);
    bool pointerReleased();
    void addSample(double globalX);
    double releaseVelocity() const;
    void cancelPress();

    void dragStart();
    void dragUpdate(double globalX);
    void dragEnd(double velocity);
    void leave();
    void springBack();

    ScreenSlot& _slot;
    QWidget& _entry;
    bool _enabled = false;
    std::function<void()> _popAction;
    bool _filtering = false;
    bool _predictive = false;
    double _swipeStart = 0.0;
    std::optional<Drag> _drag;
    std::optional<LastEvent> _lastEvent;
};

} // namespace vexo
