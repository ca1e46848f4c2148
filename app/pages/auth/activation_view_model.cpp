/*
 * Decides when a code goes to the session. The only state of its own is whether the first frame
 * has been shown; busy, error and pending code are read from the session, whose notifications are
 * passed on. Typed, completed and initial codes all go out through activate(), so its checks cover
 * each of them.
 */
#include "app/pages/auth/activation_view_model.h"

#include "vexo/src/core/detach.h"

namespace tovik {

ActivationViewModel::ActivationViewModel(std::shared_ptr<AuthSession> session,
                                         std::function<void()> confirmLogout,
                                         std::function<bool()> stillShown)
    : _session(std::move(session))
    , _confirmLogout(std::move(confirmLogout))
    , _stillShown(std::move(stillShown)) {
    addDispose(vexo::subscribe(_session->changes(), [this] { notifyListeners(); }));
}

ActivationViewModel::~ActivationViewModel() {
    dispose();
}

bool ActivationViewModel::hasPendingCodeFor(const QString& shown) const {
    const auto pending = _session->pendingActivationCode();
    return pending && *pending != shown;
}

void ActivationViewModel::activate(const QString& code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || busy()) {
        return;
    }
    vexo::detach(_session->submitActivation(trimmed));
}

void ActivationViewModel::codeCompleted(const QString& code) {
    // Completions before the first frame wait for it: it sends a code that is there by then.
    if (_firstFrame) {
        activate(code);
    }
}

void ActivationViewModel::firstFrameShown(const QString& code) {
    // Without a check function the screen counts as shown. If it is gone, the flag stays false and
    // completed codes remain held back.
    if (_firstFrame || (_stillShown && !_stillShown())) {
        return;
    }
    _firstFrame = true;
    // The length is taken before trimming. A code of another length stays in the boxes for the
    // user to finish or send.
    if (code.size() == kCodeLength) {
        activate(code);
    }
}

std::optional<QString> ActivationViewModel::takePendingCode() {
    if (_stillShown && !_stillShown()) {
        return std::nullopt;
    }
    auto pending = _session->pendingActivationCode();
    // Cleared in the session before it is returned, so a second call finds nothing. The local copy
    // carries the value out.
    if (pending) {
        _session->clearPendingActivationCode();
    }
    return pending;
}

void ActivationViewModel::logout() {
    if (canLogout() && _confirmLogout) {
        _confirmLogout();
    }
}

} // namespace tovik
