#include "app/pages/auth/password_rule.h"

#include <QRegularExpression>

namespace tovik {

bool meetsPasswordRule(const QString& password) {
    static const QRegularExpression letter(QStringLiteral("[a-zA-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return password.size() > 5 && password.contains(letter) && password.contains(digit);
}

} // namespace tovik
