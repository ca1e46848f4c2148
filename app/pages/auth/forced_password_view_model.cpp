#include "app/pages/auth/forced_password_view_model.h"

#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/detach.h"

namespace tovik {
ForcedPasswordViewModel::ForcedPasswordViewModel(std::shared_ptr<AuthSession> session, Tell tell,
                                                 std::function<bool()> stillShown)
    : _session(std::move(session)), _tell(std::move(tell)), _stillShown(std::move(stillShown)) {}

ForcedPasswordViewModel::~ForcedPasswordViewModel() {
    dispose();
}

void ForcedPasswordViewModel::editNew(const QString& text) {
    _new = text;
    _newRejected.reset();
    notifyListeners();
}

void ForcedPasswordViewModel::editConfirmation(const QString& text) {
    _confirmation = text;
    notifyListeners();
}

std::optional<PasswordFault> ForcedPasswordViewModel::confirmationFault() const {
    return tovik::confirmationFault(_new, _confirmation);
}

bool ForcedPasswordViewModel::valid() const {
    return meetsPasswordRule(_new) && _confirmation == _new;
}

void ForcedPasswordViewModel::submit() {
    if (canSubmit()) {
        vexo::detach(runSubmit());
    }
}

void ForcedPasswordViewModel::logout() {
    if (canLogout()) {
        // No question here: the user cannot go anywhere else until the password is changed.
        vexo::detach(_session->logout());
    }
}

QCoro::Task<void> ForcedPasswordViewModel::runSubmit() {
    _saving = true;
    notifyListeners();
    const auto self = vexo::weak(this);
    const std::shared_ptr<AuthSession> session = _session;
    const Tell tell = _tell;
    const std::function<bool()> stillShown = _stillShown;
    const QString fresh = _new;
    std::exception_ptr error;
    try {
        co_await session->changeTemporaryPassword(fresh);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        co_return; // the router replaces this screen; the saving flag stays set
    }
    const bool weak = refusalCode(error) == kWeakPasswordError;
    // The failure concerns the account, not the screen: it is told even when the screen is gone.
    if (!weak && tell) {
        tell(&AppLocalizations::couldntSave);
    }
    if (!self || (stillShown && !stillShown())) {
        co_return;
    }
    if (weak) {
        _newRejected = PasswordFault::passwordRule;
    }
    _saving = false;
    notifyListeners();
}

} // namespace tovik
