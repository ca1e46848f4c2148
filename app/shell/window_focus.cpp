/*
 * Copies the window's focus into the session flag once at start, then again on each change the
 * window reports. The application's active state goes into the window, not straight to the flag,
 * so both sources share one path.
 */
#include "app/shell/window_focus.h"

#include "vexo/src/window/x_window.h"

#include <QGuiApplication>

namespace tovik {

WindowFocus::WindowFocus(vexo::XWindow& window, vexo::ValueEmitter<bool>& sessionFocus) {
    sessionFocus.setValue(window.focused().value());
    _bag.addDispose(vexo::subscribe(window.focused(), [&window, &sessionFocus] {
        sessionFocus.setValue(window.focused().value());
    }));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [&window](Qt::ApplicationState state) {
                    window.setFocused(state == Qt::ApplicationActive);
                });
    }
}

WindowFocus::~WindowFocus() {
    _bag.dispose();
}

} // namespace tovik
