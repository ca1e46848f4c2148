#pragma once

#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/envelopes/envelope_session.h"

#include <QString>

#include <memory>

namespace tovik {

class AccountSession;

// The envelope screens' session over one account graph (held weakly: after a logout every
// call is refused or answers nothing).
std::shared_ptr<EnvelopeSession> accountEnvelopeSession(std::weak_ptr<AccountSession> account);

// What the chat's envelope bubbles reach in the running application: the records of the
// current account, the draw sheet or the results on a tap, and the flights that hide them.
ChatEnvelopeHooks appChatEnvelopeHooks();

// Opens the envelope form of a group over its chat; `land` finds the new envelope's bubble.
void openAppEnvelopeForm(const QString& dialogId, std::int64_t gid, ChatEnvelopeLander land);

} // namespace tovik
