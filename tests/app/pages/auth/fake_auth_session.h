#pragma once

// A session for the sign-in view models' tests: its state is set by the test, every request is
// written to `calls`, and the password changes wait for the test to answer them.

#include "app/net/rpc_exceptions.h"
#include "app/pages/auth/auth_session.h"
#include "vexo/src/async/promise.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace tovik::test {

class FakeAuthSession final : public AuthSession {
public:
    vexo::Emitter& changes() override { return changed; }
    bool busy() const override { return isBusy; }
    std::optional<AuthError> authError() const override { return error; }
    std::optional<QString> pendingActivationCode() const override { return pending; }
    void clearAuthError() override {
        calls << QStringLiteral("clearAuthError");
        error.reset();
        changed.notifyListeners();
    }
    void clearPendingActivationCode() override {
        pending.reset();
        changed.notifyListeners();
    }

    QCoro::Task<void> submitAuth(QString username, QString password, QString nickname) override {
        calls << QStringLiteral("submitAuth %1|%2|%3").arg(username, password, nickname);
        co_return;
    }
    QCoro::Task<void> submitRegister(QString username, QString password,
                                     QString nickname) override {
        calls << QStringLiteral("submitRegister %1|%2|%3").arg(username, password, nickname);
        co_return;
    }
    QCoro::Task<void> submitActivation(QString code) override {
        calls << QStringLiteral("submitActivation %1").arg(code);
        co_return;
    }
    QCoro::Task<void> changePassword(QString current, QString fresh) override {
        calls << QStringLiteral("changePassword %1|%2").arg(current, fresh);
        co_await reply.result();
    }
    QCoro::Task<void> changeTemporaryPassword(QString fresh) override {
        calls << QStringLiteral("changeTemporaryPassword %1").arg(fresh);
        co_await reply.result();
    }
    QCoro::Task<void> logout() override {
        calls << QStringLiteral("logout");
        co_return;
    }

    // Sets the state the way the session does: then notifies.
    void setBusy(bool busy) {
        isBusy = busy;
        changed.notifyListeners();
    }
    void setError(std::optional<AuthError> next) {
        error = std::move(next);
        changed.notifyListeners();
    }
    void setPending(std::optional<QString> code) {
        pending = std::move(code);
        changed.notifyListeners();
    }

    // Answers the waiting password change, and lets its waiter resume.
    void succeed() {
        reply.complete();
        flush();
    }
    void refuse(int status) {
        reply.fail(std::make_exception_ptr(RpcServerException(26, status)));
        flush();
    }
    // The waiter resumes on a later turn of the event loop.
    static void flush() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    vexo::PublicEmitter changed;
    bool isBusy = false;
    std::optional<AuthError> error;
    std::optional<QString> pending;
    QStringList calls;
    vexo::Promise<void> reply;
};

} // namespace tovik::test
