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

// The change of the signed-in user's password without its widgets: the three fields as typed,
// the fault each shows, and whether "Save" is offered. The service's rejections show at their
// fields until that field is edited, anything else as a toast. On success the screen closes and
// a toast says so. Passwords are sent exactly as typed. Notifies on every change of what it
// shows.
class PasswordViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    // `close` leaves the screen; `stillShown` says whether it still shows.
    PasswordViewModel(std::shared_ptr<AuthSession> session, Tell tell, std::function<void()> close,
                      std::function<bool()> stillShown);
    ~PasswordViewModel() override;

    // What the user typed into each field.
    void editCurrent(const QString& text);
    void editNew(const QString& text);
    void editConfirmation(const QString& text);

    std::optional<PasswordFault> currentFault() const { return _currentRejected; }
    std::optional<PasswordFault> newFault() const { return newPasswordFault(_new, _newRejected); }
    std::optional<PasswordFault> confirmationFault() const;
    // Acceptable input: a current password, a new one that meets the rule, and its confirmation.
    bool valid() const;
    bool saving() const { return _saving; }
    bool canSave() const { return valid() && !_saving; }

    // Sends the change; refused unless `canSave()`.
    void save();

private:
    QCoro::Task<void> runSave();

    std::shared_ptr<AuthSession> _session;
    Tell _tell;
    std::function<void()> _close;
    std::function<bool()> _stillShown;
    QString _current;
    QString _new;
    QString _confirmation;
    bool _saving = false;
    // The service's rejections, shown until their field is edited.
    std::optional<PasswordFault> _currentRejected;
    std::optional<PasswordFault> _newRejected;
};

} // namespace tovik
