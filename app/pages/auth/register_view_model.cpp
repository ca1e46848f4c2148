/*
 * Decides whether a registration may be sent and which error shows. `submit` trims the names,
 * validates the input and hands it to the session as a detached task. The result returns through
 * the session's change notifications, which are passed on to this model's listeners. Busy state
 * and the service's refusal are read from the session each time; only the tab and the last
 * validation fault are kept here.
 */
#include "app/pages/auth/register_view_model.h"

#include "app/pages/auth/password_rule.h"
#include "vexo/src/core/detach.h"

#include <QRegularExpression>

namespace tovik {
namespace {

const QRegularExpression& usernamePattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9]+$"));
    return pattern;
}

} // namespace

// The order decides which fault is reported: "ab_12" breaks both the length and the alphabet rule,
// but its five units give `usernameLength`. An empty name is caught earlier as required.
std::optional<RegisterValidationError> validateRegisterInput(const QString& username,
                                                             const QString& password,
                                                             const QString& confirmation,
                                                             const QString& nickname) {
    using E = RegisterValidationError;
    if (username.isEmpty()) {
        return E::usernameRequired;
    }
    if (username.size() < 6 || username.size() > 20) {
        return E::usernameLength;
    }
    if (!usernamePattern().match(username).hasMatch()) {
        return E::usernameAlphanum;
    }
    if (password.isEmpty()) {
        return E::passwordRequired;
    }
    if (!meetsPasswordRule(password)) {
        return E::passwordRule;
    }
    if (confirmation != password) {
        return E::passwordsMismatch;
    }
    if (!nickname.isEmpty() && (nickname.size() < 2 || nickname.size() > 20)) {
        return E::nicknameLength;
    }
    return std::nullopt;
}

RegisterViewModel::RegisterViewModel(std::shared_ptr<AuthSession> session,
                                     std::function<void()> back)
    : _session(std::move(session)), _back(std::move(back)) {
    addDispose(vexo::subscribe(_session->changes(), [this] { notifyListeners(); }));
}

RegisterViewModel::~RegisterViewModel() {
    dispose();
}

std::optional<RegisterViewModel::Error> RegisterViewModel::error() const {
    // A fault in the present input hides a refusal that the session may still hold from an earlier
    // attempt.
    if (_validation) {
        return *_validation;
    }
    if (auto refused = _session->authError()) {
        return *refused;
    }
    return std::nullopt;
}

void RegisterViewModel::selectTab(RegisterTab tab) {
    _tab = tab;
    notifyListeners();
}

void RegisterViewModel::submit(const QString& username, const QString& password,
                               const QString& confirmation, const QString& nickname) {
    if (busy() || !canRegister()) {
        return;
    }
    const QString name = username.trimmed();
    const QString nick = nickname.trimmed();
    // Assigned even when there is no fault, which clears the one left by the previous attempt.
    _validation = validateRegisterInput(name, password, confirmation, nick);
    notifyListeners();
    if (!_validation) {
        vexo::detach(_session->submitRegister(name, password, nick));
    }
}

void RegisterViewModel::back() {
    // Done before `_back` leaves the screen, because the shared session can outlive this model and
    // would keep the error.
    _session->clearAuthError();
    if (_back) {
        _back();
    }
}

} // namespace tovik
