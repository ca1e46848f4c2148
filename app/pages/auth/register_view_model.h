#pragma once

#include "app/pages/auth/auth_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tovik {

enum class RegisterTab { accountPwd, phone, email };

enum class RegisterValidationError {
    usernameRequired,
    usernameLength,
    usernameAlphanum,
    passwordRequired,
    passwordRule,
    passwordsMismatch,
    nicknameLength,
};

// The first fault of a registration input in a fixed order, or none. The user name and
// nickname come trimmed; lengths count UTF-16 units.
std::optional<RegisterValidationError> validateRegisterInput(const QString& username,
                                                             const QString& password,
                                                             const QString& confirmation,
                                                             const QString& nickname);

// The registration screen without its widgets: the selected sign-up tab, the error to show (the
// input's first fault, else the service's refusal of the last attempt), whether a registration
// is under way, and what "Register" and the way back do. Only the account tab registers; the
// others are still to come. Notifies on its own changes and whenever the session does.
class RegisterViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    using Error = std::variant<RegisterValidationError, AuthError>;

    RegisterViewModel(std::shared_ptr<AuthSession> session, std::function<void()> back);
    ~RegisterViewModel() override;

    RegisterTab tab() const { return _tab; }
    bool canRegister() const { return _tab == RegisterTab::accountPwd; }
    bool busy() const { return _session->busy(); }
    const std::optional<RegisterValidationError>& validation() const { return _validation; }
    std::optional<Error> error() const;

    void selectTab(RegisterTab tab);
    // Validates the input (user name and nickname trimmed) and, when it has no fault, registers.
    // Refused while busy and outside the account tab.
    void submit(const QString& username, const QString& password, const QString& confirmation,
                const QString& nickname);
    // Forgets the service's error and goes back to sign-in.
    void back();

private:
    std::shared_ptr<AuthSession> _session;
    std::function<void()> _back;
    RegisterTab _tab = RegisterTab::accountPwd;
    std::optional<RegisterValidationError> _validation;
};

} // namespace tovik
