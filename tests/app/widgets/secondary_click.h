#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace tovik::test {

// A click of the secondary button, delivered as the application object delivers it: what opens
// context menus.
inline void secondaryClick(QWidget& widget, QPointF at) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::RightButton) : Qt::NoButton;
        QMouseEvent event(type, at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at),
                          Qt::RightButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

} // namespace tovik::test
