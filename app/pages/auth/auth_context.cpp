/*
 * Adapts the application session to the interface the view models use. Sign-in calls look up the
 * current account each time, so an adapter stays usable after a logout, while change notifications
 * and logout go to the session itself. AuthContext hands out these adapters and the toast
 * function.
 */
#include "app/pages/auth/auth_context.h"

#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"

namespace tovik {
namespace {

// The application session behind the view models' narrow interface. It reads the account graph
// that is current at each call, since a logout replaces it.
class AppAuthSession final : public AuthSession {
public:
    explicit AppAuthSession(AppSession& session) : _session(session) {}

    // Listeners attach to the session, not to the account's sign-in object, so their subscriptions
    // survive the account being replaced.
    vexo::Emitter& changes() override { return _session; }
    bool busy() const override { return auth().busy(); }
    std::optional<AuthError> authError() const override { return auth().authError(); }
    std::optional<QString> pendingActivationCode() const override {
        return auth().pendingActivationCode();
    }
    void clearAuthError() override { auth().clearAuthError(); }
    void clearPendingActivationCode() override { auth().clearPendingActivationCode(); }
    // The task is passed through without awaiting it here. The account is therefore chosen when
    // this is called, not when the task is awaited.
    QCoro::Task<void> submitAuth(QString username, QString password, QString nickname) override {
        return auth().submitAuth(std::move(username), std::move(password), std::move(nickname));
    }
    QCoro::Task<void> submitRegister(QString username, QString password,
                                     QString nickname) override {
        return auth().submitRegister(std::move(username), std::move(password), std::move(nickname));
    }
    QCoro::Task<void> submitActivation(QString code) override {
        return auth().submitActivation(std::move(code));
    }
    QCoro::Task<void> changePassword(QString current, QString fresh) override {
        return auth().changePassword(std::move(current), std::move(fresh));
    }
    QCoro::Task<void> changeTemporaryPassword(QString fresh) override {
        return auth().changeTemporaryPassword(std::move(fresh));
    }
    QCoro::Task<void> logout() override { return _session.logout(); }

private:
    // Use the reference at once; a stored one would stay tied to an account that a logout
    // replaces.
    SessionAuth& auth() const { return _session.account().auth(); }

    // Not owned: the session must outlive every adapter made for it.
    AppSession& _session;
};

} // namespace

SessionAuth& AuthContext::auth() const {
    return session.account().auth();
}

std::shared_ptr<AuthSession> AuthContext::authSession() const {
    // Each call makes a new adapter, but all of them read and change the same session.
    return std::make_shared<AppAuthSession>(session);
}

Tell AuthContext::tell() const {
    // The toast function is copied, so the result may outlive the context. The text arrives as a
    // member function and is resolved only when shown; without a toast host nothing happens.
    return [toast = toast](Phrase::Member text) {
        if (toast) {
            toast((l10n().*text)());
        }
    };
}

} // namespace tovik
