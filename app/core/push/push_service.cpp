#include "app/core/push/push_service.h"

#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "vexo/src/core/detach.h"

#include <atomic>
#include <vector>

namespace tovik {
namespace {

std::atomic<bool> pushRegistrationLogged{false};

// The desktop's backend: there is no push stream to subscribe to, so it never holds any.
class DesktopPushBackend final : public PushBackend {
public:
    void dispose() override { _subscriptions.dispose(); }

private:
    vexo::Dispose _subscriptions;
};

} // namespace

PushService::PushService()
    : _logger(vexo::Log::tag(QStringLiteral("push")))
    , _backend(std::make_unique<DesktopPushBackend>()) {}

PushService::PushService(AccountSession& account) : PushService() {
    // Registered once per handshake: the flag drops with the link and rises with the next one.
    auto registered = std::make_shared<bool>(false);
    _following.addDispose(vexo::subscribe(account, [this, &account, registered] {
        const bool ready = account.auth().handshakeDone() && account.auth().signedIn();
        if (ready && !*registered) {
            vexo::detach(registerDevice());
        }
        *registered = ready;
    }));
}

PushService::~PushService() {
    _following.dispose();
    dispose();
}

QCoro::Task<bool> PushService::isPushEnabled() const {
    co_return false;
}

QCoro::Task<void> PushService::start() {
    co_return;
}

QCoro::Task<void> PushService::registerDevice() {
    if (!pushRegistrationLogged.exchange(true)) {
        _logger.i(QStringLiteral("no system push service on this desktop: nothing registered"));
    }
    co_return;
}

QCoro::Task<void> PushService::unregisterDevice() {
    co_return;
}

void PushService::dispose() {
    _following.dispose();
    _release.dispose();
    _backend->dispose();
}

bool PushService::registrationLogged() {
    return pushRegistrationLogged.load();
}

} // namespace tovik
