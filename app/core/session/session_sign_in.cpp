// Signing in: login, registration, activation, password changes and keeping the sign-in.

#include "app/core/db/device_db.h"
#include "app/core/db/local_db.h"
#include "app/core/platform/credential_store.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/account_service.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <stdexcept>

namespace tovik {

QCoro::Task<void> SessionAuth::freshConnect() {
    const auto self = vexo::weak(this);
    co_await _connection.close();
    if (!self) {
        co_return;
    }
    _handshakeDone = false;
    co_await connectToServer();
}

QCoro::Task<void> SessionAuth::persistAuth() {
    const auto self = vexo::weak(this);
    if (!_user || !_token) {
        co_return;
    }
    bool refused = false;
    try {
        co_await _account.deviceDb().writeAuth(_user->uid(), *_token, _activated);
    } catch (const CredentialStoreUnavailable& error) {
        authLog().w("the credential store refused the sign-in: it holds for this run only",
                    {{"reason", QString::fromUtf8(error.what())}});
        refused = true;
    }
    if (!self) {
        co_return;
    }
    _signInKept = !refused;
    // An earlier saved sign-in of another account must not come back at the next start in place
    // of this one. The same account's stays: its token waits in the keyring for a start where the
    // keyring answers again.
    if (refused && _account.deviceDb().savedAuthUid() != _user->uid()) {
        try {
            co_await _account.deviceDb().clearAuth();
        } catch (...) {
        }
    }
}

QCoro::Task<void> SessionAuth::login(QString username, QString password) {
    const auto self = vexo::weak(this);
    co_await freshConnect();
    if (!self) {
        co_return;
    }
    proto::LoginReq request;
    request.setUsername(username);
    request.setPassword(password);
    const proto::LoginResp reply = co_await _account.client().login(request);
    if (!self) {
        co_return;
    }
    SignIn signIn{reply.user(), reply.token(), reply.activated(), std::nullopt, false};
    if (reply.shouldChangePassword()) {
        signIn.temporaryPassword = password;
    }
    co_await adoptSignIn(std::move(signIn));
}

QCoro::Task<void> SessionAuth::registerAccount(QString username, QString password,
                                               QString nickname) {
    const auto self = vexo::weak(this);
    co_await freshConnect();
    if (!self) {
        co_return;
    }
    proto::RegisterReq request;
    request.setUsername(username);
    request.setPassword(password);
    request.setNickname(nickname);
    const proto::RegisterResp reply = co_await _account.client().registerAccount(request);
    if (!self) {
        co_return;
    }
    SignIn signIn{reply.user(), reply.token(), false, std::nullopt, true};
    co_await adoptSignIn(std::move(signIn));
}

QCoro::Task<void> SessionAuth::adoptSignIn(SignIn signIn) {
    const auto self = vexo::weak(this);
    const std::int64_t uid = signIn.user.uid();
    if (_account.bound() && _account.boundUid() != uid) {
        // This graph's database belongs to another account: carry on in a fresh graph. The
        // earlier sign-in is cleared first, so that its removal cannot overtake the new one's.
        try {
            co_await _account.deviceDb().clearAuth();
        } catch (...) {
            authLog().w("clearing the saved sign-in failed", std::current_exception());
        }
        if (!self) {
            co_return;
        }
        auto* owner = _account.appSession();
        if (!owner || !_account.current() || _account.loggingOut()) {
            throw std::logic_error("SessionAuth: the account session was replaced during sign-in");
        }
        owner->replaceGraph(_account);
        AccountSession& fresh = owner->account(); // used before the await only
        co_await fresh.auth().adoptSignIn(std::move(signIn));
        co_return;
    }
    _user = std::move(signIn.user);
    _token = std::move(signIn.token);
    _activated = signIn.activated;
    _temporaryPassword = std::move(signIn.temporaryPassword);
    if (!_account.bound()) {
        co_await _account.bindAccount(uid);
        if (!self) {
            co_return;
        }
    }
    if (const auto& cacheUser = _account.hooks().cacheUser) {
        cacheUser(*_user);
    }
    _account.db().upsertUser(*_user);
    if (!_temporaryPassword) {
        co_await persistAuth();
        if (!self) {
            co_return;
        }
        if (!signIn.registration && _activated) {
            co_await authAndLoad();
            if (!self) {
                co_return;
            }
        }
    }
    if (!_handshakeDone && (_temporaryPassword || !_activated)) {
        // Handed over to a graph whose link is not up yet: what comes next needs it.
        reauthInBackground();
    }
    notify();
}

QCoro::Task<void> SessionAuth::authAndLoad() {
    const auto self = vexo::weak(this);
    if (!_token || !_user) {
        co_return;
    }
    if (_handshakeDone) {
        co_await sendAuth();
        if (!self) {
            co_return;
        }
        co_await load();
        co_return;
    }
    // No link is up (a graph that took over a sign-in, or a link lost after the answer): the
    // handshake on a new link sends AUTH, and the link's listener runs the catch-up after it.
    _account.hydrateFromDb();
    co_await connectToServer();
}

QCoro::Task<void> SessionAuth::load() {
    const auto self = vexo::weak(this);
    _account.hydrateFromDb();
    co_await _account.loadAllSections();
}

QCoro::Task<void> SessionAuth::activate(QString code) {
    const auto self = vexo::weak(this);
    co_await sendAuth();
    if (!self) {
        co_return;
    }
    proto::ActivateReq request;
    request.setActivationCode(code);
    co_await _account.client().activate(request);
    if (!self) {
        co_return;
    }
    _activated = true;
    co_await persistAuth();
    if (!self) {
        co_return;
    }
    co_await _account.loadAllSections();
    if (!self) {
        co_return;
    }
    notify();
}

QCoro::Task<void> SessionAuth::changeTemporaryPassword(QString newPassword) {
    const auto self = vexo::weak(this);
    if (!_temporaryPassword) {
        throw std::logic_error("SessionAuth: no forced password change is pending");
    }
    if (!_transport.isOpen()) {
        co_await sendAuth();
        if (!self) {
            co_return;
        }
    }
    proto::UpdatePasswordReq request;
    request.setOldPassword(*_temporaryPassword);
    request.setNewPassword(newPassword);
    co_await _account.client().updatePassword(request);
    if (!self) {
        co_return;
    }
    _temporaryPassword.reset();
    co_await persistAuth();
    if (!self) {
        co_return;
    }
    registerSession();
    if (_activated) {
        co_await load();
        if (!self) {
            co_return;
        }
    }
    notify();
}

QCoro::Task<void> SessionAuth::changePassword(QString oldPassword, QString newPassword) {
    const auto self = vexo::weak(this);
    proto::UpdatePasswordReq request;
    request.setOldPassword(oldPassword);
    request.setNewPassword(newPassword);
    co_await _account.client().updatePassword(request);
}

} // namespace tovik
