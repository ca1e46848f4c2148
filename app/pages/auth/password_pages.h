#pragma once

#include "app/pages/auth/auth_context.h"
#include "app/pages/auth/forced_password_view_model.h"
#include "app/pages/auth/password_view_model.h"
#include "app/widgets/buttons.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/text_field.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <typeinfo>

namespace tovik {

// The errors the new-password and confirmation fields show while the user types: the service's
// rejection of the new password first, else the password rule once something is typed; the
// confirmation only when it is typed and differs.
std::optional<QString> newPasswordError(const QString& newPassword,
                                        const std::optional<QString>& serviceError,
                                        const AppLocalizations& l10n);
std::optional<QString> confirmationError(const QString& newPassword, const QString& confirmation,
                                         const AppLocalizations& l10n);
// How a password field words `fault`.
QString localize(PasswordFault fault, const AppLocalizations& l10n);

// The change of the signed-in user's password: the current one, a new one and its confirmation.
// "Save" (and Enter in the confirmation) is offered only for acceptable input. It shows its view
// model's state and hands it what the user types.
class PasswordForm final : public QWidget {
public:
    PasswordForm(std::unique_ptr<PasswordViewModel> model, bool wide, QWidget* parent = nullptr);
    ~PasswordForm() override;

    TovikTextField& currentPassword() const { return *_current; }
    TovikTextField& newPassword() const { return *_new; }
    TovikTextField& confirmation() const { return *_confirmation; }
    // Owned by the page's header.
    HeaderAction* saveAction() const { return _save; }
    void setSaveAction(HeaderAction* action);

    bool valid() const { return _model->valid(); }
    bool saving() const { return _model->saving(); }
    void save() { _model->save(); }
    PasswordViewModel& model() const { return *_model; }

private:
    void refresh();

    std::unique_ptr<PasswordViewModel> _model;
    QPointer<TovikTextField> _current;
    QPointer<TovikTextField> _new;
    QPointer<TovikTextField> _confirmation;
    QPointer<HeaderAction> _save;
};

// The password page, pushed from account security: a modal dialog on wide windows, a full page
// on narrow ones.
class PasswordPage final : public vexo::Screen {
public:
    explicit PasswordPage(AuthContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    bool closesOnEscape() const override { return true; }

    PasswordForm* form() const { return _form; }
    bool wide() const { return _wide; }

private:
    AuthContext _context;
    bool _wide = false;
    QPointer<PasswordForm> _form;
};

// The forced change after a password reset: a new password and its confirmation, "Continue" and
// "Logout" (without asking). It shows its view model's state and hands it what the user does.
class ForcedPasswordForm final : public QWidget {
public:
    ForcedPasswordForm(std::unique_ptr<ForcedPasswordViewModel> model, bool wide,
                       QWidget* parent = nullptr);
    ~ForcedPasswordForm() override;

    TovikTextField& newPassword() const { return *_new; }
    TovikTextField& confirmation() const { return *_confirmation; }
    PrimaryButton& continueButton() const { return *_continue; }
    TextLinkButton& logoutLink() const { return *_logout; }

    bool valid() const { return _model->valid(); }
    bool saving() const { return _model->saving(); }
    void submit() { _model->submit(); }
    ForcedPasswordViewModel& model() const { return *_model; }

private:
    void refresh();

    std::unique_ptr<ForcedPasswordViewModel> _model;
    QPointer<TovikTextField> _new;
    QPointer<TovikTextField> _confirmation;
    QPointer<PrimaryButton> _continue;
    QPointer<TextLinkButton> _logout;
};

// Shown over the sign-in screen while the session holds a temporary password. Any two are equal.
class ForcedPasswordPage final : public vexo::Screen {
public:
    explicit ForcedPasswordPage(AuthContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(ForcedPasswordPage).hash_code(); }

    ForcedPasswordForm* form() const { return _form; }
    bool wide() const { return _wide; }

private:
    AuthContext _context;
    bool _wide = false;
    QPointer<ForcedPasswordForm> _form;
};

} // namespace tovik
