/*
 * Reads the time from vexo's clock, keeps one static tagged logger, and passes cancellation on to
 * the media a context's request holds.
 */
#include "app/services/pending_queue_internal.h"

#include "app/services/outgoing_media.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

namespace tovik {

const vexo::Logger& pendingLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("pending"));
    return logger;
}

std::int64_t pendingNowMillis() {
    return vexo::clock().now().toMSecsSinceEpoch();
}

void cancelMediaWork(const PendingMessageContext& context) {
    // Contexts rebuilt from stored rows start without a request, leaving nothing to cancel.
    if (!context.request) {
        return;
    }
    if (const auto* media = std::get_if<EnqueueMedia>(&context.request->kind);
        media && media->media) {
        media->media->cancel();
    }
}

} // namespace tovik
