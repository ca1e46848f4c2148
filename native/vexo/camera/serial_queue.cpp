/*
 * Runs closures in order on a thread of its own by queuing them to a context object that lives
 * there, whose event loop takes them one by one.
 */
#include "native/vexo/camera/serial_queue.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <cassert>
#include <condition_variable>
#include <mutex>

namespace orvane::camera {

SerialQueue::SerialQueue(QString label)
    : _label(std::move(label)), _thread(new QThread), _context(new QObject) {
    // Keeps the end of the label, which holds the number: "vexo.camera.session.7" becomes
    // "amera.session.7".
    _thread->setObjectName(_label.right(15));
    _context->moveToThread(_thread);
    _thread->start();
}

SerialQueue::~SerialQueue() {
    if (isCurrent()) {
        // The thread cannot wait for itself: it ends after this work, and the object that runs
        // it is deleted by the thread that made it.
        _context->deleteLater();
        QObject::connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
        _thread->quit();
        return;
    }
    // The empty piece queues behind all earlier work, so that work has run before quit.
    sync([] {});
    _thread->quit();
    _thread->wait();
    delete _context;
    delete _thread;
}

void SerialQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(_context, std::move(work), Qt::QueuedConnection);
}

void SerialQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    QObject* context = _context;
    // The delay counts from when the queue reaches this piece, and deleting the context cancels
    // the timer.
    post([context, delay, work = std::move(work)] { QTimer::singleShot(delay, context, work); });
}

void SerialQueue::sync(const std::function<void()>& work) {
    assert(!isCurrent());
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    post([&] {
        work();
        // Notifies under the lock, because the waiter's mutex and condition variable are on its
        // stack and would be gone if it woke and returned first.
        std::lock_guard guard(lock);
        done = true;
        ran.notify_one();
    });
    std::unique_lock guard(lock);
    ran.wait(guard, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == _thread;
}

} // namespace orvane::camera
