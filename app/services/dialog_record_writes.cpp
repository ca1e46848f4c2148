#include "app/services/dialog_record_writes.h"

#include "app/services/pending_queue_internal.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

namespace tovik {

void DialogRecordWrites::afterSend(const QString& dialogId, bool runEnded) {
    if (runEnded) {
        _pending.erase(dialogId);
        _write(dialogId);
        return;
    }
    if (_pending.contains(dialogId)) {
        return;
    }
    _pending.emplace(dialogId, vexo::timers().oneShot(kDelay, [this, dialogId] {
        // The timer holding this callback goes with the erase: the id is copied first.
        const QString id = dialogId;
        _pending.erase(id);
        try {
            _write(id);
        } catch (...) {
            pendingLog().e("dialog write of " + id + " failed", std::current_exception());
        }
    }));
}

} // namespace tovik
