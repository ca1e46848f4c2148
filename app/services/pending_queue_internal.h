#pragma once

#include "app/core/dialogs/outgoing_records.h"

#include <cstdint>

namespace vexo {
class Logger;
}

namespace tovik {

// What the outgoing queue's own files share; nothing outside the queue includes this.

// The AES key and IV drawn for every photo, video and document at enqueue time.
inline constexpr int kMediaKeyBytes = 32;
inline constexpr int kMediaIvBytes = 16;

const vexo::Logger& pendingLog();

// The wall clock in milliseconds, the creation time of a queued message.
std::int64_t pendingNowMillis();

// Stops what the media of a send that ends still does for it (a video's export).
void cancelMediaWork(const PendingMessageContext& context);

} // namespace tovik
