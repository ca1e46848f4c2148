#pragma once

#include "vexo/src/core/dispose.h"
#include "vexo/src/core/log.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovik {

class AccountSession;

// How a platform delivers remote pushes to the account.
class PushBackend {
public:
    virtual ~PushBackend() = default;
    // Cancels and forgets its subscriptions; any number of times.
    virtual void dispose() = 0;
};

// The account's holder of remote push registration. This desktop has no system push service:
// push reports itself disabled and the hooks complete at once; the first registration says so
// in the log, once per process.
class PushService {
public:
    // Registers after every handshake of `account` while somebody is signed in.
    explicit PushService(AccountSession& account);
    // Without an account to follow (the hooks are then called by hand).
    PushService();
    ~PushService();
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    QCoro::Task<bool> isPushEnabled() const;

    // The start hook, when the account is bound.
    QCoro::Task<void> start();
    // The registration hook: after authenticating, and when the home screen becomes active.
    QCoro::Task<void> registerDevice();
    // The unregistration hook, awaited during a logout.
    QCoro::Task<void> unregisterDevice();

    // Runs the release actions and disposes the backend; any number of times.
    void dispose();

    // Whether a registration was asked for in this process (and so logged).
    static bool registrationLogged();

private:
    vexo::Logger _logger;
    vexo::Dispose _release;
    std::unique_ptr<PushBackend> _backend;
    // Follows the account's handshakes.
    vexo::Dispose _following;
};

} // namespace tovik
