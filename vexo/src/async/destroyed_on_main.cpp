#include "vexo/src/async/destroyed_on_main.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vexo {

void releaseOnMain(std::shared_ptr<void> last) {
    auto* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        return;
    }
    // The call event owns the reference: run, or dropped unrun when the application ends, it is
    // destroyed on the main thread either way.
    QMetaObject::invokeMethod(
        application, [last = std::move(last)] {}, Qt::QueuedConnection);
}

} // namespace vexo
