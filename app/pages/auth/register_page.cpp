/*
 * Builds the registration screen and keeps its widgets in step with `RegisterViewModel`. Taps and
 * Enter go to the model; its notifications and language changes come back through `refresh`, which
 * rearranges the widgets only when the tab has changed but rewrites the error and the coming-soon
 * line on each call. The page gives the model a callback that pops the screen. The shell's back
 * action and the form's back line both go through the model, so either one clears the session's
 * error before leaving.
 */
#include "app/pages/auth/register_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/auth/auth_error_text.h"
#include "app/pages/auth/auth_shell.h"
#include "app/pages/auth/segmented_tabs.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/ui/lifetime.h"

#include <QVBoxLayout>

namespace tovik {
namespace {

// Returns a member pointer instead of finished text, so the caller can word the label in whichever
// language is current.
Phrase::Member tabLabel(RegisterTab tab) {
    switch (tab) {
    case RegisterTab::accountPwd:
        return &AppLocalizations::registerTabAccount;
    case RegisterTab::phone:
        return &AppLocalizations::registerTabPhone;
    case RegisterTab::email:
        return &AppLocalizations::registerTabEmail;
    }
    return &AppLocalizations::registerTabAccount;
}

// A required field's label: the label and a star.
Phrase starred(Phrase::Member label) {
    // The lambda adds the star to the text of whichever `texts` it is given, so one phrase serves
    // every language.
    return Phrase::Compose(
        [label](const AppLocalizations& texts) { return (texts.*label)() + QStringLiteral(" *"); });
}

} // namespace

QString localize(RegisterValidationError error, const AppLocalizations& l10n) {
    using E = RegisterValidationError;
    switch (error) {
    case E::usernameRequired:
        return l10n.usernameRequired();
    case E::usernameLength:
        return l10n.usernameLength();
    case E::usernameAlphanum:
        return l10n.usernameAlphanum();
    case E::passwordRequired:
        return l10n.passwordRequired();
    case E::passwordRule:
        return l10n.passwordRuleError();
    case E::passwordsMismatch:
        return l10n.passwordsDontMatch();
    case E::nicknameLength:
        return l10n.nicknameLength();
    }
    return {};
}

QString localize(const RegisterViewModel::Error& error, const AppLocalizations& l10n) {
    if (const auto* invalid = std::get_if<RegisterValidationError>(&error)) {
        return localize(*invalid, l10n);
    }
    // Reached only when the variant holds no validation fault, which leaves `AuthError` as the
    // alternative for `std::get`.
    return authErrorText(std::get<AuthError>(error), l10n);
}

RegisterForm::RegisterForm(std::unique_ptr<RegisterViewModel> model, QWidget* parent)
    : QWidget(parent), _model(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The labels must stand in the order of `RegisterTab`, because the tapped index is cast
    // straight to it: the second segment reports 1, which is `phone`.
    auto* tabs = new SegmentedTabs(
        {tabLabel(RegisterTab::accountPwd), tabLabel(RegisterTab::phone),
         tabLabel(RegisterTab::email)},
        [this](int index) { selectTab(RegisterTab(index)); }, this);
    _tabs = tabs;
    column->addWidget(_tabs);

    _fields = new QWidget;
    auto* fields = new QVBoxLayout(_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    _username = new TovikTextField({.label = starred(&AppLocalizations::usernameLabel),
                                    .hint = &AppLocalizations::usernameHint,
                                    .onSurface = true});
    _password = new TovikTextField({.label = starred(&AppLocalizations::passwordLabel),
                                    .hint = &AppLocalizations::passwordRuleHint,
                                    .password = true,
                                    .onSurface = true});
    _confirmation = new TovikTextField({.label = starred(&AppLocalizations::confirmPasswordLabel),
                                        .password = true,
                                        .onSurface = true});
    _nickname = new TovikTextField({.label = &AppLocalizations::nicknameOptionalLabel,
                                    .hint = &AppLocalizations::nicknameHint,
                                    .onSurface = true,
                                    .onSubmitted = [this](const QString&) { submit(); }});
    // Enter moves from user name to password, confirmation and nickname; only in the nickname does
    // it submit.
    _username->setOnSubmitted([this](const QString&) { _password->setFocus(); });
    _password->setOnSubmitted([this](const QString&) { _confirmation->setFocus(); });
    _confirmation->setOnSubmitted([this](const QString&) { _nickname->setFocus(); });
    for (auto* field :
         {_username.data(), _password.data(), _confirmation.data(), _nickname.data()}) {
        // The fields were created without a parent. Adding them to this layout makes them children
        // of `_fields`, so hiding that one widget hides all four.
        fields->addWidget(field);
    }
    column->addWidget(_fields);
    _comingSoon = new TextLabel({}, designText().subhead,
                                [] { return designColors().palette().textSecondary; });
    _comingSoon->setAlignment(Qt::AlignHCenter);
    column->addWidget(_comingSoon);

    _error =
        new TextLabel({}, designText().footnote, [] { return designColors().palette().danger; });
    _error->setAlignment(Qt::AlignHCenter);
    _error->setObjectName(QStringLiteral("register-error"));
    column->addWidget(_error);
    _register = new PrimaryButton(&AppLocalizations::registerAction);
    column->addWidget(_register);
    _backLine =
        new TextLabel(Phrase::Compose([](const AppLocalizations& texts) {
                          return texts.alreadyHaveAccount() + texts.loginAction();
                      }),
                      designText().footnote, [] { return designColors().palette().textSecondary; });
    _backLine->setAlignment(Qt::AlignHCenter);
    _backLine->setOnTap([this] { _model->back(); });
    column->addWidget(_backLine);

    // Both callbacks capture `this`, so each subscription is bound to the form's lifetime and ends
    // with it.
    vexo::disposeBy(vexo::subscribe(*_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    // Nothing has been notified yet, so this call does the first arrangement: `_shownTab` is still
    // empty and therefore differs from the starting tab.
    refresh();
}

RegisterForm::~RegisterForm() = default;

// Runs on each refresh, even while the line is hidden, so the text already fits the tab and
// language when it appears. The object name contains the translated label and changes with the
// language.
void RegisterForm::showComingSoon() {
    const QString label = (l10n().*tabLabel(_model->tab()))();
    _comingSoon->setText(l10n().signUpComingSoon(label));
    _comingSoon->setObjectName(QStringLiteral("coming-soon-") + label);
}

void RegisterForm::submit() {
    // The model keeps no copy of the fields, so their texts are read at the moment of submitting.
    _model->submit(_username->text(), _password->text(), _confirmation->text(), _nickname->text());
}

void RegisterForm::refresh() {
    const RegisterTab tab = _model->tab();
    if (tab != _shownTab) {
        _shownTab = tab;
        static_cast<SegmentedTabs*>(_tabs.data())->select(static_cast<int>(tab));
        const bool account = _model->canRegister();
        _fields->setVisible(account);
        _comingSoon->setVisible(!account);
        if (account) {
            _register->setOnTap([this] { submit(); });
        } else {
            // There are no fields to send on this tab, so the tap handler is emptied. The model's
            // `submit` refuses such a tab too.
            _register->setOnTap({});
        }
    }
    showComingSoon();
    const auto error = _model->error();
    _error->setText(error ? localize(*error, l10n()) : QString());
    _error->setVisible(error.has_value());
    _register->setBusy(_model->busy());
}

QWidget* RegisterPage::buildPresenter(QWidget* parent) {
    auto pop = [self = vexo::weak(this)] {
        if (self) {
            self->pop();
        }
    };
    _form = new RegisterForm(std::make_unique<RegisterViewModel>(_context.authSession(), pop));
    // The copied `QPointer` turns null once the form is destroyed, which makes a late back action
    // do nothing.
    auto back = [form = _form] {
        if (form) {
            form->model().back();
        }
    };
    return new AuthShell(&AppLocalizations::createYourAccount, _form, back, parent);
}

} // namespace tovik
