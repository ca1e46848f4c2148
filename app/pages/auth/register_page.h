#pragma once

#include "app/pages/auth/auth_context.h"
#include "app/pages/auth/register_view_model.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <typeinfo>

namespace tovik {

class AppLocalizations;
class PrimaryButton;
class TextLabel;
class TovikTextField;

QString localize(RegisterValidationError error, const AppLocalizations& l10n);
QString localize(const RegisterViewModel::Error& error, const AppLocalizations& l10n);

// The registration form: the sign-up tabs, the four fields of the account tab, the error line,
// "Register" and the way back to sign-in. It shows its view model's state and hands it what the
// user does.
class RegisterForm final : public QWidget {
public:
    explicit RegisterForm(std::unique_ptr<RegisterViewModel> model, QWidget* parent = nullptr);
    ~RegisterForm() override;

    TovikTextField& username() const { return *_username; }
    TovikTextField& password() const { return *_password; }
    TovikTextField& confirmation() const { return *_confirmation; }
    TovikTextField& nickname() const { return *_nickname; }
    PrimaryButton& registerButton() const { return *_register; }
    TextLabel& errorLine() const { return *_error; }
    TextLabel& backLine() const { return *_backLine; }
    QWidget& tabs() const { return *_tabs; }
    RegisterTab tab() const { return _model->tab(); }
    void selectTab(RegisterTab tab) { _model->selectTab(tab); }
    const std::optional<RegisterValidationError>& validation() const {
        return _model->validation();
    }
    RegisterViewModel& model() const { return *_model; }

    void submit();

private:
    void refresh();
    void showComingSoon();

    std::unique_ptr<RegisterViewModel> _model;
    // The tab the widgets were last arranged for; none before the first refresh.
    std::optional<RegisterTab> _shownTab;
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
