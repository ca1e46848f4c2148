#pragma once

#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_time.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace tovik::test {

// A mouse drag through a window as the pointer moves on screen, on the test's own time: the
// widget under the press gets every event of the drag, wherever it moves meanwhile, and the
// pointer rests before it lets go, so that the release carries no fling.
class WindowDrag {
public:
    WindowDrag(QWidget& window, FakeTime& time) : _window(window), _time(time) {}

    // False when nothing of the window is at `inWindow`.
    bool press(QPoint inWindow) {
        _target = _window.childAt(inWindow);
        if (!_target) {
            return false;
        }
        _pointer = _window.mapToGlobal(QPointF(inWindow));
        send(QEvent::MouseButtonPress);
        return true;
    }
    // Moves the held pointer by `dy` (down when positive), 4 px every 16 ms.
    void moveBy(double dy) {
        using namespace std::chrono_literals;
        const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(dy) / 4)));
        for (int i = 0; i < steps; ++i) {
            _time.advance(16ms);
            _pointer += QPointF(0, dy / steps);
            send(QEvent::MouseMove);
        }
    }
    // Rests, lets go and runs the frames of what settles after; `released` runs between.
    void releaseStill(const std::function<void()>& released = {}) {
        using namespace std::chrono_literals;
        _time.advance(300ms);
        send(QEvent::MouseButtonRelease);
        if (released) {
            released();
        }
        runFrames(_time, 1500ms);
    }
    bool drag(QPoint from, double dy) {
        if (!press(from)) {
            return false;
        }
        moveBy(dy);
        releaseStill();
        return true;
    }

private:
    void send(QEvent::Type type) {
        if (_target) {
            mouse(*_target, type, _target->mapFromGlobal(_pointer));
        }
    }

    QWidget& _window;
    FakeTime& _time;
    QPointer<QWidget> _target;
    QPointF _pointer;
};

} // namespace tovik::test
