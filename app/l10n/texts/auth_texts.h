#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// Signing in, registering, activating, the password screens and logging out.
class AuthTexts : public virtual TextsLanguage {
public:
    // Sign-in and registration refusals.
    QString usernameOrPasswordIncorrect() const;
    QString usernameAlreadyExists() const;
    QString passwordRuleError() const;
    QString passwordRuleHint() const;
    QString invalidNickname() const;
    QString invalidActivationCode() const;

    // Sign-in, registration, activation and password screens.
    QString showPassword() const;
    QString hidePassword() const;
    QString welcomeBack() const;
    QString signInToContinue() const;
    QString brandTagline() const;
    QString usernameLabel() const;
    QString passwordLabel() const;
    QString loginAction() const;
    QString noAccountRegister() const;
    QString createYourAccount() const;
    QString registerTabAccount() const;
    QString registerTabPhone() const;
    QString registerTabEmail() const;
    QString usernameHint() const;
    QString confirmPasswordLabel() const;
    QString nicknameOptionalLabel() const;
    QString nicknameHint() const;
    QString registerAction() const;
    QString alreadyHaveAccount() const;
    QString usernameRequired() const;
    QString usernameLength() const;
    QString usernameAlphanum() const;
    QString passwordRequired() const;
    QString passwordsDontMatch() const;
    QString nicknameLength() const;
    QString enterActivationCode() const;
    QString activationSubtitle() const;
    QString activationCodeSource() const;
    QString activateAction() const;
    QString logoutAction() const;
    QString currentPasswordLabel() const;
    QString newPasswordLabel() const;
    QString confirmNewPasswordLabel() const;
    QString incorrectPassword() const;
    QString passwordChanged() const;
    QString continueAction() const;
    QString changePasswordTitle() const;
    QString passwordWasReset() const;
    QString passwordTitle() const;
    QString logoutQuestion() const;
    QString logoutExplanation() const;
    // "Phone sign-up — Coming soon": the tab's label and the notice.
    QString signUpComingSoon(const QString& tab) const;

    // Signing in without a keyring: the sign-in holds for this run only.
    QString signInNotKept() const;
};

} // namespace tovik
