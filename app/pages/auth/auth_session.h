#pragma once

#include "app/core/session/session_auth.h"
#include "app/l10n/phrase.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tovik {

// What the sign-in view models read of the session and ask of it, and nothing more: the
// application answers it from the current account's sign-in, tests from a fake.
class AuthSession {
public:
    virtual ~AuthSession() = default;

    // Notifies after anything read below may have changed.
    virtual vexo::Emitter& changes() = 0;
    virtual bool busy() const = 0;
    virtual std::optional<AuthError> authError() const = 0;
    virtual std::optional<QString> pendingActivationCode() const = 0;
    virtual void clearAuthError() = 0;
    virtual void clearPendingActivationCode() = 0;

    // Sign-in, registration and activation never fail: a failure becomes `authError`.
    virtual QCoro::Task<void> submitAuth(QString username, QString password, QString nickname) = 0;
    virtual QCoro::Task<void> submitRegister(QString username, QString password,
                                             QString nickname) = 0;
    virtual QCoro::Task<void> submitActivation(QString code) = 0;
    // These fail with the service's refusal.
    virtual QCoro::Task<void> changePassword(QString current, QString fresh) = 0;
    virtual QCoro::Task<void> changeTemporaryPassword(QString fresh) = 0;
    virtual QCoro::Task<void> logout() = 0;
};

// Tells the user something in passing (a toast), worded when it shows.
using Tell = std::function<void(Phrase::Member)>;

} // namespace tovik
