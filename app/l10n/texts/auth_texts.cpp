/*
 * Words the sign-in, registration, activation, password and logout texts in English and Chinese.
 * Every method hands both wordings to pick, English first, and returns finished text; the sign-up
 * notice alone takes an argument. The length and character rules quoted here are wording and
 * nothing in these methods checks input, so a changed rule has to be carried into both languages
 * by hand.
 */
#include "app/l10n/texts/auth_texts.h"

namespace tovik {

// One text for both causes, so the refusal does not tell whether the username exists.
QString AuthTexts::usernameOrPasswordIncorrect() const {
    return pick(u"Username or password incorrect", u"用户名或密码错误");
}

QString AuthTexts::usernameAlreadyExists() const {
    return pick(u"Username already exists", u"用户名已存在");
}

// States the same rule as passwordRuleHint, at least 6 characters with a letter and a number;
// change the two together, in both languages.
QString AuthTexts::passwordRuleError() const {
    return pick(u"Password must be at least 6 characters and include a letter and a number",
                u"密码至少6位，且须包含字母和数字");
}

QString AuthTexts::passwordRuleHint() const {
    return pick(u"6+ chars, incl. a letter and a number", u"至少6位，含字母和数字");
}

QString AuthTexts::invalidNickname() const {
    return pick(u"Invalid nickname", u"昵称无效");
}

QString AuthTexts::invalidActivationCode() const {
    return pick(u"Invalid activation code", u"激活码无效");
}

QString AuthTexts::showPassword() const {
    return pick(u"Show password", u"显示密码");
}

QString AuthTexts::hidePassword() const {
    return pick(u"Hide password", u"隐藏密码");
}

QString AuthTexts::welcomeBack() const {
    return pick(u"Welcome Back", u"欢迎回来");
}

QString AuthTexts::signInToContinue() const {
    return pick(u"Sign in to continue", u"Sign in to continue");
}

QString AuthTexts::brandTagline() const {
    return pick(u"Stay in touch with the people who matter.",
                u"Stay in touch with the people who matter.");
}

QString AuthTexts::usernameLabel() const {
    return pick(u"Username", u"用户名");
}

QString AuthTexts::passwordLabel() const {
    return pick(u"Password", u"密码");
}

QString AuthTexts::loginAction() const {
    return pick(u"Login", u"登录");
}

QString AuthTexts::noAccountRegister() const {
    return pick(u"No account? Register", u"没有账号？注册");
}

QString AuthTexts::createYourAccount() const {
    return pick(u"Create Your Account", u"创建账号");
}

QString AuthTexts::registerTabAccount() const {
    return pick(u"Account", u"账号");
}

QString AuthTexts::registerTabPhone() const {
    return pick(u"Phone", u"手机");
}

QString AuthTexts::registerTabEmail() const {
    return pick(u"Email", u"邮箱");
}

// Repeats the 6-20 range of usernameLength and the letters-and-numbers rule of usernameAlphanum in
// short form, so a changed rule has to reach those texts too.
QString AuthTexts::usernameHint() const {
    return pick(u"6-20 letters/numbers", u"6-20位字母或数字");
}

QString AuthTexts::confirmPasswordLabel() const {
    return pick(u"Confirm Password", u"确认密码");
}

QString AuthTexts::nicknameOptionalLabel() const {
    return pick(u"Nickname (optional)", u"昵称（可选）");
}

// Carries the same 2-20 range as nicknameLength; the two would contradict each other if one
// changed alone.
QString AuthTexts::nicknameHint() const {
    return pick(u"2-20 chars", u"2-20个字符");
}

QString AuthTexts::registerAction() const {
    return pick(u"Register", u"注册");
}

// The English ends in a space so that text placed after it stands apart; the Chinese ends in a
// full-width question mark and needs none.
QString AuthTexts::alreadyHaveAccount() const {
    return pick(u"Already have an account? ", u"已有账号？");
}

QString AuthTexts::usernameRequired() const {
    return pick(u"Username is required", u"请输入用户名");
}

QString AuthTexts::usernameLength() const {
    return pick(u"Username must be 6-20 characters", u"用户名长度需为6-20个字符");
}

QString AuthTexts::usernameAlphanum() const {
    return pick(u"Username: letters and numbers only", u"用户名仅可使用字母和数字");
}

QString AuthTexts::passwordRequired() const {
    return pick(u"Password is required", u"请输入密码");
}

QString AuthTexts::passwordsDontMatch() const {
    return pick(u"Passwords don't match", u"两次密码不一致");
}

QString AuthTexts::nicknameLength() const {
    return pick(u"Nickname must be 2-20 characters", u"昵称长度需为2-20个字符");
}

QString AuthTexts::enterActivationCode() const {
    return pick(u"Enter Activation Code", u"输入激活码");
}

// The line break is part of the text, so a label has to allow two lines; the 5 digits are named in
// both languages.
QString AuthTexts::activationSubtitle() const {
    return pick(u"Enter the 5-digit activation code\nto connect with your exclusive CS",
                u"输入5位激活码\n连接您的专属客服");
}

QString AuthTexts::activationCodeSource() const {
    return pick(u"Code can be obtained from CS or official web", u"激活码可从客服或官网获取");
}

QString AuthTexts::activateAction() const {
    return pick(u"Activate", u"激活");
}

QString AuthTexts::logoutAction() const {
    return pick(u"Logout", u"退出登录");
}

QString AuthTexts::currentPasswordLabel() const {
    return pick(u"Current password", u"当前密码");
}

QString AuthTexts::newPasswordLabel() const {
    return pick(u"New password", u"新密码");
}

QString AuthTexts::confirmNewPasswordLabel() const {
    return pick(u"Confirm new password", u"确认新密码");
}

QString AuthTexts::incorrectPassword() const {
    return pick(u"Incorrect password", u"密码错误");
}

QString AuthTexts::passwordChanged() const {
    return pick(u"Password changed", u"密码已修改");
}

QString AuthTexts::continueAction() const {
    return pick(u"Continue", u"继续");
}

QString AuthTexts::changePasswordTitle() const {
    return pick(u"Change password", u"修改密码");
}

QString AuthTexts::passwordWasReset() const {
    return pick(u"Your password was reset. Set a new password to continue.",
                u"密码已重设，请设置新密码后继续");
}

// Same wording as passwordLabel but a text of its own, so a title can change without touching the
// field's label.
QString AuthTexts::passwordTitle() const {
    return pick(u"Password", u"密码");
}

QString AuthTexts::logoutQuestion() const {
    return pick(u"Log out of Velmo?", u"要退出Orvane吗？");
}

QString AuthTexts::logoutExplanation() const {
    return pick(u"You'll need to log in again to access your messages.",
                u"退出后需重新登录才能查看消息。");
}

// The label comes first, so "Email" gives "Email sign-up — Coming soon"; the English part starts
// with the space that separates the two, while the Chinese joins directly.
QString AuthTexts::signUpComingSoon(const QString& tab) const {
    return tab + pick(u" sign-up — Coming soon", u"注册 — 即将推出");
}

// The adjacent literals join into one string; the space before the break keeps "sign in" and
// "again" apart.
QString AuthTexts::signInNotKept() const {
    return pick(u"No keyring is available, so this sign-in won't be remembered: you'll sign in "
                u"again next time.",
                u"没有可用的密钥环，本次登录不会被保存：下次启动需要重新登录。");
}

} // namespace tovik
