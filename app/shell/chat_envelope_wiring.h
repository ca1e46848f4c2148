#pragma once

#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/envelopes/envelope_session.h"

#include <QString>

#include <memory>

namespace tovik {

// What the chat's envelope bubbles reach in the running application: the records of the
// current account, the draw sheet or the results on a tap, and the flights that hide them.
ChatEnvelopeHooks appChatEnvelopeHooks();

// Opens the envelope form of a group over its chat; `land` finds the new envelope's bubble.
void openAppEnvelopeForm(const QString& dialogId, std::int64_t gid, ChatEnvelopeLander land);

} // namespace tovik
