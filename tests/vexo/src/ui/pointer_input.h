#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tovik::test {

// Mouse input through the window, as the window system delivers it: the press goes to the
// widget under the pointer, and the moves and the release to the widget that took the press.
class Pointer {
public:
    explicit Pointer(QWidget& window) : _window(window) {}

    void press(QPoint at) {
        _at = at;
        QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    void moveTo(QPoint at) {
        _at = at;
        QTest::mouseMove(handle(), at);
    }
    void moveBy(QPoint by) { moveTo(_at + by); }
    void release() { QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, _at); }
    void click(QPoint at) {
        press(at);
        release();
    }
    QPoint at() const { return _at; }

private:
    QWindow* handle() const { return _window.window()->windowHandle(); }

    QWidget& _window;
    QPoint _at;
};

} // namespace tovik::test
