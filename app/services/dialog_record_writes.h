#pragma once

#include "vexo/src/core/timers.h"

#include <QString>

#include <functional>
#include <map>

namespace tovik {

// The writes of dialog records after sends. While the queue still sends into a dialog its record
// is written at most once per `kDelay`, however many sends finish meanwhile; the send that ends
// the dialog's run writes it at once.
class DialogRecordWrites {
public:
    using Write = std::function<void(const QString& dialogId)>;

    static constexpr vexo::Duration kDelay = std::chrono::milliseconds(500);

    explicit DialogRecordWrites(Write write) : _write(std::move(write)) {}
    DialogRecordWrites(const DialogRecordWrites&) = delete;
    DialogRecordWrites& operator=(const DialogRecordWrites&) = delete;

    // After a send into the dialog: `runEnded` when no other message of it is on its way.
    // A write done at once throws what the write throws; a later one logs it.
    void afterSend(const QString& dialogId, bool runEnded);
    // Writes not done yet are dropped; the records stay as stored.
    void clear() { _pending.clear(); }

private:
    Write _write;
    // Dialog id -> the pending write of its record.
    std::map<QString, vexo::TimerPtr> _pending;
};

} // namespace tovik
