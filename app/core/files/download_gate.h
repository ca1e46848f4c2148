#pragma once

#include "vexo/src/async/promise.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tovik {

// The single transfer slot of an account's downloads. Requests wait in descending priority (the
// newest first among equals); a waiter more urgent than the holder makes the holder give way
// through its preempt callback, and the holder's release hands the slot on.
class DownloadGate {
public:
    DownloadGate() = default;
    DownloadGate(const DownloadGate&) = delete;
    DownloadGate& operator=(const DownloadGate&) = delete;
    // Requests still waiting fail with FileServiceGone: nothing will ever hand them the slot.
    ~DownloadGate();

    // Completes once the slot is this request's. `onPreempt` may be called several times while
    // it holds the slot.
    QCoro::Task<void> acquire(QString fileId, std::int64_t priority,
                              std::function<void()> onPreempt);
    // Frees the slot when `fileId` holds it; a waiter is never removed by a release.
    void release(const QString& fileId);
    // Moves the holder's or the first waiter's request of `fileId` to `priority`.
    void setPriority(const QString& fileId, std::int64_t priority);

    std::optional<QString> holder() const;
    std::vector<QString> waiters() const;

private:
    struct Entry {
        QString fileId;
        std::int64_t priority = 0;
        std::function<void()> onPreempt;
        vexo::Promise<void> granted;
    };

    void insertWaiter(std::shared_ptr<Entry> entry);
    void checkPreemption();

    std::shared_ptr<Entry> _holder;
    std::vector<std::shared_ptr<Entry>> _waiters;
};

} // namespace tovik
