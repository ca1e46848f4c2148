/*
 * Hands a single slot from one request to the next. A request takes the free slot at once or waits
 * in a list sorted by priority, whose front is next in line. Preemption only asks the holder to
 * give way: the slot changes hands when the holder's file id is released.
 */
#include "app/core/files/download_gate.h"

#include "app/core/files/file_errors.h"

#include <algorithm>

namespace tovik {

QCoro::Task<void> DownloadGate::acquire(QString fileId, std::int64_t priority,
                                        std::function<void()> onPreempt) {
    auto entry =
        std::make_shared<Entry>(Entry{std::move(fileId), priority, std::move(onPreempt), {}});
    if (!_holder) {
        _holder = entry;
        co_return;
    }
    insertWaiter(entry);
    // The holder may release during this call, so the grant can already be settled when it is
    // awaited below.
    checkPreemption();
    co_await entry->granted.result();
}

DownloadGate::~DownloadGate() {
    for (const auto& waiting : _waiters) {
        waiting->granted.fail(std::make_exception_ptr(FileServiceGone()));
    }
}

void DownloadGate::release(const QString& fileId) {
    if (!_holder || _holder->fileId != fileId) {
        return;
    }
    _holder.reset();
    if (!_waiters.empty()) {
        // The new holder is in place and off the list before its promise completes, so code
        // resumed by the grant sees a consistent gate.
        _holder = _waiters.front();
        _waiters.erase(_waiters.begin());
        _holder->granted.complete();
    }
}

void DownloadGate::setPriority(const QString& fileId, std::int64_t priority) {
    if (_holder && _holder->fileId == fileId) {
        _holder->priority = priority;
    } else {
        const auto found = std::find_if(_waiters.begin(), _waiters.end(),
                                        [&](const auto& entry) { return entry->fileId == fileId; });
        if (found == _waiters.end()) {
            return;
        }
        // Keeps the entry alive once the erase drops the list's pointer and invalidates the
        // iterator.
        auto entry = *found;
        _waiters.erase(found);
        entry->priority = priority;
        insertWaiter(entry);
    }
    checkPreemption();
}

std::optional<QString> DownloadGate::holder() const {
    return _holder ? std::optional(_holder->fileId) : std::nullopt;
}

std::vector<QString> DownloadGate::waiters() const {
    std::vector<QString> ids;
    for (const auto& entry : _waiters) {
        ids.push_back(entry->fileId);
    }
    return ids;
}

// Keeps the list in descending order: a new 5 joining 9, 5, 1 lands right after the 9, ahead of
// the older 5.
void DownloadGate::insertWaiter(std::shared_ptr<Entry> entry) {
    // Before the first waiter of equal or lower priority.
    const auto at = std::find_if(_waiters.begin(), _waiters.end(), [&](const auto& waiting) {
        return waiting->priority <= entry->priority;
    });
    _waiters.insert(at, std::move(entry));
}

void DownloadGate::checkPreemption() {
    // Only a strictly higher priority preempts; an equal one waits. Looking at the front is enough
    // because the list is sorted.
    if (_holder && !_waiters.empty() && _waiters.front()->priority > _holder->priority) {
        // The callback may release the slot at once; keep the entry alive through it.
        const auto holder = _holder;
        if (holder->onPreempt) {
            holder->onPreempt();
        }
    }
}

} // namespace tovik
