#pragma once

#include "app/pages/auth/auth_context.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <typeinfo>

namespace tovik {

class AppLocalizations;
class PrimaryButton;
class TextLabel;
class TovikTextField;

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
QString localize(RegisterValidationError error, const AppLocalizations& l10n);

// The registration form: the sign-up tabs, the four fields of the account tab, the error line,
// "Register" and the way back to sign-in.
class RegisterForm final : public QWidget {
    Q_OBJECT

public:
    RegisterForm(AuthContext context, std::function<void()> onBack, QWidget* parent = nullptr);
    ~RegisterForm() override;

    TovikTextField& username() const { return *_username; }
    TovikTextField& password() const { return *_password; }
    TovikTextField& confirmation() const { return *_confirmation; }
    TovikTextField& nickname() const { return *_nickname; }
    PrimaryButton& registerButton() const { return *_register; }
    TextLabel& errorLine() const { return *_error; }
    TextLabel& backLine() const { return *_backLine; }
    QWidget& tabs() const { return *_tabs; }
    RegisterTab tab() const { return _tab; }
    void selectTab(RegisterTab tab);
    const std::optional<RegisterValidationError>& validation() const { return _validation; }

    void submit();

private:
    void refresh();
    void showComingSoon();

    AuthContext _context;
    std::function<void()> _onBack;
    RegisterTab _tab = RegisterTab::accountPwd;
    std::optional<RegisterValidationError> _validation;
    QPointer<QWidget> _tabs;
    QPointer<QWidget> _fields;
    QPointer<TextLabel> _comingSoon;
    QPointer<TovikTextField> _username;
    QPointer<TovikTextField> _password;
    QPointer<TovikTextField> _confirmation;
    QPointer<TovikTextField> _nickname;
    QPointer<TextLabel> _error;
    QPointer<PrimaryButton> _register;
    QPointer<TextLabel> _backLine;
};

// Registration, pushed from the sign-in screen. Any two are equal.
class RegisterPage final : public vexo::Screen {
public:
    explicit RegisterPage(AuthContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(RegisterPage).hash_code(); }

    RegisterForm* form() const { return _form; }

private:
    AuthContext _context;
    QPointer<RegisterForm> _form;
};

} // namespace tovik
