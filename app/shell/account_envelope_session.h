#pragma once

#include "app/pages/envelopes/envelope_session.h"

#include <memory>

namespace tovik {

class AccountSession;

// The envelope screens' session over one account graph (held weakly: after a logout every
// call is refused or answers nothing).
std::shared_ptr<EnvelopeSession> accountEnvelopeSession(std::weak_ptr<AccountSession> account);

} // namespace tovik
