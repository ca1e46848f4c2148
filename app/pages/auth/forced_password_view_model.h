#pragma once

#include "app/pages/auth/auth_session.h"
#include "app/pages/auth/password_rule.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The forced change after a password reset without its widgets: the new password and its
// confirmation as typed, the fault each shows, whether "Continue" is offered, and "Logout"
// (without asking, and not while saving). It never navigates: once the change is done the
// session notifies and the router replaces the screen. Notifies on every change of what it
// shows.
class ForcedPasswordViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    // `stillShown` says whether the screen still shows.
    ForcedPasswordViewModel(std::shared_ptr<AuthSession> session, Tell tell,
                            std::function<bool()> stillShown);
    ~ForcedPasswordViewModel() override;

    void editNew(const QString& text);
    void editConfirmation(const QString& text);

    std::optional<PasswordFault> newFault() const { return newPasswordFault(_new, _newRejected); }
    std::optional<PasswordFault> confirmationFault() const;
    bool valid() const;
    bool saving() const { return _saving; }
    bool canSubmit() const { return valid() && !_saving; }
    bool canLogout() const { return !_saving; }

    // Sends the new password; refused unless `canSubmit()`.
    void submit();
    // Logs out at once; refused while saving.
    void logout();

private:
    QCoro::Task<void> runSubmit();

    std::shared_ptr<AuthSession> _session;
    Tell _tell;
    std::function<bool()> _stillShown;
    QString _new;
    QString _confirmation;
    bool _saving = false;
    std::optional<PasswordFault> _newRejected;
};

} // namespace tovik
