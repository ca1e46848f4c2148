#pragma once

#include "app/pages/auth/auth_context.h"

#include <qcoro/qcorotask.h>

namespace tovik {

// Asks whether to log out (a dangerous question: Enter does not confirm it) and, when the user
// confirms, logs out and ends the session on the server. Cancel or a tap outside does nothing.
QCoro::Task<void> confirmLogout(AuthContext context);

} // namespace tovik
