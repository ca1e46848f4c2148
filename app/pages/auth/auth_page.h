#pragma once

#include "app/pages/auth/auth_context.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <typeinfo>

namespace tovik {

class PrimaryButton;
class TextLabel;
class TextLinkButton;
class TovikTextField;

// The sign-in form: user name, password, the error of the last attempt, "Login" and the link to
// registration. It never navigates after a sign-in: the session notifies and the router
// rebuilds its page list.
class AuthForm final : public QWidget {
    Q_OBJECT

public:
    AuthForm(AuthContext context, QWidget* parent = nullptr);
    ~AuthForm() override;

    TovikTextField& username() const { return *_username; }
    TovikTextField& password() const { return *_password; }
    PrimaryButton& loginButton() const { return *_login; }
    TextLinkButton& registerLink() const { return *_register; }
    // The error line under the password; hidden without an error.
    TextLabel& errorLine() const { return *_error; }

    void submit();

private:
    void refresh();

    AuthContext _context;
    QPointer<TovikTextField> _username;
    QPointer<TovikTextField> _password;
    // Never shown on this screen and always empty; sent as the nickname.
    QString _nickname;
    QPointer<TextLabel> _error;
    QPointer<PrimaryButton> _login;
    QPointer<TextLinkButton> _register;
};

// The root screen while nobody is signed in. Any two are equal, so the page list the router
// rebuilds keeps the one shown, with its typed text.
class AuthPage final : public vexo::Screen {
public:
    explicit AuthPage(AuthContext context) : _context(std::move(context)) {}

    QWidget* buildPresenter(QWidget* parent) override;
    bool equals(const Screen& other) const override { return typeid(other) == typeid(*this); }
    std::size_t hash() const override { return typeid(AuthPage).hash_code(); }

    AuthForm* form() const { return _form; }

private:
    AuthContext _context;
    QPointer<AuthForm> _form;
};

} // namespace tovik
