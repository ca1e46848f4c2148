#include "app/pages/auth/auth_context.h"

#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"

namespace tovik {

SessionAuth& AuthContext::auth() const {
    return session.account().auth();
}

const AppLocalizations& AuthContext::l10n() const {
    return session.localizations();
}

} // namespace tovik
