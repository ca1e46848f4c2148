#pragma once

#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/screen.h"

#include <QWidget>

namespace tovik::test {

// A screen as the router shows it: its presenter filling `window`, which is shown and active,
// then the screen pushed and active.
inline void showScreenIn(vexo::Screen& screen, QWidget& window) {
    QWidget* presenter = screen.buildPresenter(&window);
    presenter->setGeometry(window.rect());
    showActive(window);
    screen.onPush();
    screen.onActive();
}

} // namespace tovik::test
