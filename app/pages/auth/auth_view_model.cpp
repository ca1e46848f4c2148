/*
 * Turns the sign-in screen's two actions into calls on the shared session, whose change notices it
 * passes on as its own.
 */
#include "app/pages/auth/auth_view_model.h"

#include "vexo/src/core/detach.h"

namespace tovik {

AuthViewModel::AuthViewModel(std::shared_ptr<AuthSession> session,
                             std::function<void()> openRegistration)
    : _session(std::move(session)), _openRegistration(std::move(openRegistration)) {
    addDispose(vexo::subscribe(_session->changes(), [this] { notifyListeners(); }));
}

AuthViewModel::~AuthViewModel() {
    dispose();
}

void AuthViewModel::submit(const QString& username, const QString& password) {
    if (busy()) {
        return;
    }
    // The nickname field is never shown on this screen: always empty.
    vexo::detach(_session->submitAuth(username.trimmed(), password, QString()));
}

void AuthViewModel::openRegistration() {
    // The error lives in the session, so it would outlast this screen unless cleared before
    // registration opens.
    _session->clearAuthError();
    if (_openRegistration) {
        _openRegistration();
    }
}

} // namespace tovik
