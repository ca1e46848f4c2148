#include "app/pages/auth/auth_context.h"

#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"

namespace tovik {

SessionAuth& AuthContext::auth() const {
    return session.account().auth();
}

} // namespace tovik
