/*
 * Holds the three typed fields and runs one password change at a time. Edits store the text and
 * notify listeners; `save` starts a detached coroutine that sends the fields through the session.
 * Its outcome either closes the screen with a toast, or becomes a fault at one field or a toast.
 * `_saving` spans the request and blocks a second save through `canSave`.
 */
#include "app/pages/auth/password_view_model.h"

#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/detach.h"

namespace tovik {
namespace {

constexpr int kWrongPassword = 1004;

} // namespace

PasswordViewModel::PasswordViewModel(std::shared_ptr<AuthSession> session, Tell tell,
                                     std::function<void()> close, std::function<bool()> stillShown)
    : _session(std::move(session))
    , _tell(std::move(tell))
    , _close(std::move(close))
    , _stillShown(std::move(stillShown)) {}

PasswordViewModel::~PasswordViewModel() {
    dispose();
}

void PasswordViewModel::editCurrent(const QString& text) {
    _current = text;
    _currentRejected.reset();
    notifyListeners();
}

void PasswordViewModel::editNew(const QString& text) {
    _new = text;
    _newRejected.reset();
    notifyListeners();
}

void PasswordViewModel::editConfirmation(const QString& text) {
    _confirmation = text;
    notifyListeners();
}

std::optional<PasswordFault> PasswordViewModel::confirmationFault() const {
    return tovik::confirmationFault(_new, _confirmation);
}

bool PasswordViewModel::valid() const {
    // Stricter than the faults shown: an empty confirmation has no fault, yet it differs from a
    // new password that meets the rule, so saving stays off.
    return !_current.isEmpty() && meetsPasswordRule(_new) && _confirmation == _new;
}

void PasswordViewModel::save() {
    if (canSave()) {
        vexo::detach(runSave());
    }
}

QCoro::Task<void> PasswordViewModel::runSave() {
    _saving = true;
    notifyListeners();
    const auto self = vexo::weak(this);
    // Copies: closing the screen may destroy this view model.
    const std::shared_ptr<AuthSession> session = _session;
    const Tell tell = _tell;
    const std::function<void()> close = _close;
    const std::function<bool()> stillShown = _stillShown;
    const QString current = _current;
    const QString fresh = _new;
    std::exception_ptr error;
    try {
        co_await session->changePassword(current, fresh);
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the check below
        // before a member is touched again.
        error = std::current_exception();
    }
    if (!self || (stillShown && !stillShown())) {
        co_return; // closed meanwhile: nothing to show
    }
    if (!error) {
        // The saving flag stays set: the screen is leaving.
        if (close) {
            close();
        }
        if (tell) {
            tell(&AppLocalizations::passwordChanged);
        }
        co_return;
    }
    // An error without a refusal code counts as 0, which matches neither case and ends in the
    // toast.
    switch (refusalCode(error).value_or(0)) {
    case kWrongPassword:
        _currentRejected = PasswordFault::incorrectPassword;
        break;
    case kWeakPasswordError:
        _newRejected = PasswordFault::passwordRule;
        break;
    default:
        if (tell) {
            tell(&AppLocalizations::couldntSave);
        }
        break;
    }
    _saving = false;
    notifyListeners();
}

} // namespace tovik
