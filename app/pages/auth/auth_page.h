#pragma once

#include "app/pages/auth/auth_context.h"
#include "app/pages/auth/auth_view_model.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>

namespace tovik {

// The sign-in form: user name, password, the error of the last attempt, "Login" and the link to
// registration. It shows its view model's state and hands it what the user does.
class AuthForm final : public QWidget {
public:
    explicit AuthForm(std::unique_ptr<AuthViewModel> model, QWidget* parent = nullptr);
    ~AuthForm() override;

    TovikTextField& username() const { return *_username; }
    TovikTextField& password() const { return *_password; }
    PrimaryButton& loginButton() const { return *_login; }
    TextLinkButton& registerLink() const { return *_register; }
    // The error line under the password; hidden without an error.
    TextLabel& errorLine() const { return *_error; }
    AuthViewModel& model() const { return *_model; }

    void submit();

protected:
    // The page opens ready for typing the user name.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<AuthViewModel> _model;
    bool _focusedOnce = false;
    QPointer<TovikTextField> _username;
    QPointer<TovikTextField> _password;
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
