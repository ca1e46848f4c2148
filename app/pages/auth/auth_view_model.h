#pragma once

#include "app/pages/auth/auth_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The sign-in screen without its widgets: whether a sign-in is under way, the error of the last
// attempt, and what "Login" and the link to registration do. It never navigates after a
// sign-in: the session notifies and the router rebuilds its page list. Notifies whenever the
// session does.
class AuthViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    AuthViewModel(std::shared_ptr<AuthSession> session, std::function<void()> openRegistration);
    ~AuthViewModel() override;

    bool busy() const { return _session->busy(); }
    std::optional<AuthError> error() const { return _session->authError(); }

    // Signs in with the user name trimmed and the password as typed; refused while busy. Empty
    // fields still go to the service, which words the refusal.
    void submit(const QString& username, const QString& password);
    // Forgets the last error and opens registration.
    void openRegistration();

private:
    std::shared_ptr<AuthSession> _session;
    std::function<void()> _openRegistration;
};

} // namespace tovik
