#include "app/pages/auth/auth_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/auth_error_text.h"
#include "app/pages/auth/auth_shell.h"
#include "app/pages/auth/register_page.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QVBoxLayout>

namespace tovik {

AuthForm::AuthForm(AuthContext context, QWidget* parent)
    : QWidget(parent), _context(std::move(context)) {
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
    _register->setOnTap([this] {
        _context.auth().clearAuthError();
        if (_context.push) {
            _context.push(std::make_shared<RegisterPage>(_context));
        }
    });
    column->addWidget(_username);
    column->addWidget(_password);
    column->addWidget(_error);
    column->addWidget(_login);
    column->addWidget(_register);
    vexo::disposeBy(vexo::subscribe(_context.session, [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

AuthForm::~AuthForm() = default;

void AuthForm::submit() {
    vexo::detach(_context.auth().submitAuth(_username->text().trimmed(), _password->text(),
                                            _nickname.trimmed()));
}

void AuthForm::refresh() {
    const SessionAuth& auth = _context.auth();
    const auto& error = auth.authError();
    _error->setText(error ? authErrorText(*error, l10n()) : QString());
    _error->setVisible(error.has_value());
    _login->setBusy(auth.busy());
}

QWidget* AuthPage::buildPresenter(QWidget* parent) {
    _form = new AuthForm(_context);
    return new AuthShell(&AppLocalizations::welcomeBack, _form, {}, parent);
}

} // namespace tovik
