#pragma once

#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace orvane::camera {

// A thread with an event loop that runs work one piece after the other, in posting order. Its
// label ("vexo.camera.session.7") names it in logs; Linux cuts thread names at 15 characters,
// so the label is kept whole here.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs what was posted before, then ends the thread; work posted later is dropped. When the
    // last owner lets go on the queue's own thread, the thread ends once that work returns.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return _label; }

    void post(std::function<void()> work);
    // After `delay`, unless the queue has ended by then.
    void postAfter(std::chrono::milliseconds delay, std::function<void()> work);
    // Runs `work` and returns once it ran. Never from the queue's own thread.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;

private:
    QString _label;
    QThread* _thread;
    QObject* _context;
};

} // namespace orvane::camera
