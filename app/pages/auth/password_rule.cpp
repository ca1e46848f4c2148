/*
 * Judges passwords as they stand at the moment and returns a fault code or none, keeping no state.
 */
#include "app/pages/auth/password_rule.h"

#include <QRegularExpression>

namespace tovik {

bool meetsPasswordRule(const QString& password) {
    static const QRegularExpression letter(QStringLiteral("[a-zA-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // Six units are the least that pass: "abc12" has five and fails, "abcd12" has six and passes.
    return password.size() > 5 && password.contains(letter) && password.contains(digit);
}

std::optional<PasswordFault> newPasswordFault(const QString& newPassword,
                                              std::optional<PasswordFault> serviceFault) {
    if (serviceFault) {
        return serviceFault;
    }
    // An empty field gives no fault even though `meetsPasswordRule` is false for it, so an
    // untouched form shows no error.
    if (!newPassword.isEmpty() && !meetsPasswordRule(newPassword)) {
        return PasswordFault::passwordRule;
    }
    return std::nullopt;
}

std::optional<PasswordFault> confirmationFault(const QString& newPassword,
                                               const QString& confirmation) {
    if (!confirmation.isEmpty() && confirmation != newPassword) {
        return PasswordFault::passwordsMismatch;
    }
    return std::nullopt;
}

} // namespace tovik
