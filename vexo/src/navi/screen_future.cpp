/*
 * Completes a result once and wakes its waiters, from the event loop if there is an application,
 * otherwise inside complete().
 */
#include "vexo/src/navi/screen_future.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace vexo {

bool ScreenResultState::complete(std::any value) {
    if (_completed) {
        return false;
    }
    _completed = true;
    _value = std::move(value);
    // Moved out first, so a waiter resumed inline cannot change the list being walked.
    auto waiters = std::exchange(_waiters, {});
    for (auto waiter : waiters) {
        if (auto* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        } else {
            waiter.resume();
        }
    }
    return true;
}

} // namespace vexo
