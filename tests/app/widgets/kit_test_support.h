#pragma once

#include "tests/support/fake_time.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>
#include <coroutine>
#include <stdexcept>
#include <utility>

namespace tovik::test {

// Pointer and key input delivered the way the application object delivers it (so clicks still
// move focus by the widgets' focus policies), without a window system.
inline void hover(QWidget& widget, QPointF at = {1, 1}) {
    QEnterEvent enter(at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &enter);
}

inline void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

inline void mouse(QWidget& widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at),
                      Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

inline void press(QWidget& widget, QPointF at) {
    mouse(widget, QEvent::MouseButtonPress, at);
}

inline void release(QWidget& widget, QPointF at) {
    mouse(widget, QEvent::MouseButtonRelease, at);
}

inline void click(QWidget& widget, QPointF at) {
    press(widget, at);
    release(widget, at);
}

inline void click(QWidget& widget) {
    click(widget, QRectF(widget.rect()).center());
}

// A click at a point of `window`, delivered to the widget found there.
inline void clickIn(QWidget& window, QPoint at) {
    QWidget* target = window.childAt(at);
    if (!target) {
        target = &window;
    }
    click(*target, target->mapFrom(&window, QPointF(at)));
}

inline void key(QWidget& widget, int keyCode) {
    QKeyEvent down(QEvent::KeyPress, keyCode, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    QKeyEvent up(QEvent::KeyRelease, keyCode, Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
}

// A Tab press where keyboard focus is: focus moves on by keyboard.
inline void tab(QWidget& window) {
    QWidget* focused = QApplication::focusWidget();
    key(focused ? *focused : window, Qt::Key_Tab);
}

inline void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
}

// Frames of 16 ms until `duration` has passed.
inline void runFrames(FakeTime& time, std::chrono::milliseconds duration) {
    using namespace std::chrono;
    const auto end = time.monotonic() + duration_cast<microseconds>(duration);
    while (time.monotonic() < end) {
        time.frame(std::min<microseconds>(microseconds(16'000), end - time.monotonic()));
    }
}

inline QImage grabImage(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline QColor pixelAt(QWidget& widget, QPointF at) {
    return grabImage(widget).pixelColor(at.toPoint());
}

// An awaitable the test opens by hand: what awaits it resumes (or fails) when it opens.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->_open; }
        void await_suspend(std::coroutine_handle<> waiting) { gate->_waiting = waiting; }
        void await_resume() const {
            if (gate->_fail) {
                throw std::runtime_error("gate failed");
            }
        }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

    void open(bool fail = false) {
        _open = true;
        _fail = fail;
        if (auto waiting = std::exchange(_waiting, {})) {
            waiting.resume();
        }
    }
    bool isWaiting() const { return static_cast<bool>(_waiting); }
    void reset() { _open = _fail = false; }

private:
    std::coroutine_handle<> _waiting;
    bool _open = false;
    bool _fail = false;
};

} // namespace tovik::test
