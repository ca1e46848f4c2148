/*
 * Builds the sign-in form and connects it to its view model. Enter in the password field and the
 * login button both lead to submit(), and changes of the model or the language come back through
 * refresh(). The registration link goes through the model to a function, supplied by the page,
 * that pushes the registration screen.
 */
#include "app/pages/auth/auth_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/auth_error_text.h"
#include "app/pages/auth/auth_shell.h"
#include "app/pages/auth/register_page.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/ui/lifetime.h"

#include <QVBoxLayout>

namespace tovik {

AuthForm::AuthForm(std::unique_ptr<AuthViewModel> model, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _username = new TovikTextField({.label = &AppLocalizations::usernameLabel, .onSurface = true});
    _password = new TovikTextField({.label = &AppLocalizations::passwordLabel,
                                    .password = true,
                                    .onSurface = true,
                                    .onSubmitted = [this](const QString&) { submit(); }});
    // "Next" on the user name moves to the password.
    _username->setOnSubmitted([this](const QString&) { _password->setFocus(); });
    _error =
        new TextLabel({}, designText().footnote, [] { return designColors().palette().danger; });
    _error->setAlignment(Qt::AlignHCenter);
    _error->setObjectName(QStringLiteral("auth-error"));
    _login = new PrimaryButton(&AppLocalizations::loginAction);
    _login->setOnTap([this] { submit(); });
    _register = new TextLinkButton(&AppLocalizations::noAccountRegister);
    _register->setOnTap([this] { _model->openRegistration(); });
    column->addWidget(_username);
    column->addWidget(_password);
    column->addWidget(_error);
    column->addWidget(_login);
    column->addWidget(_register);
    // Tied to the form's lifetime because the callbacks capture this. A language change has to run
    // refresh() as well, since the error is stored as finished text.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

AuthForm::~AuthForm() = default;

void AuthForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus set before the form sits in its page would be lost when the page adopts it.
    if (!_focusedOnce) {
        // Done for the first show only, so showing the form again does not pull the focus back to
        // the user name.
        _focusedOnce = true;
        _username->input().setFocus(Qt::OtherFocusReason);
    }
}

void AuthForm::submit() {
    // Both texts are passed on exactly as typed, without trimming or checking here.
    _model->submit(_username->text(), _password->text());
}

void AuthForm::refresh() {
    const auto error = _model->error();
    _error->setText(error ? authErrorText(*error, l10n()) : QString());
    // Hiding the label, rather than just emptying it, also removes its row and spacing from the
    // column.
    _error->setVisible(error.has_value());
    _login->setBusy(_model->busy());
}

QWidget* AuthPage::buildPresenter(QWidget* parent) {
    // Captures a copy of the context, so it does not depend on this page object. Without a push
    // function the link does nothing, and the result of the pushed screen is not used.
    auto openRegistration = [context = _context] {
        if (context.push) {
            context.push(std::make_shared<RegisterPage>(context));
        }
    };
    // The form starts without a parent and is handed to the shell. The page keeps only a QPointer,
    // so form() turns null when the widget is destroyed.
    _form = new AuthForm(std::make_unique<AuthViewModel>(_context.authSession(), openRegistration));
    return new AuthShell(&AppLocalizations::welcomeBack, _form, {}, parent);
}

} // namespace tovik
