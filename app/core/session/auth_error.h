#pragma once

#include <QString>

#include <exception>

namespace tovik {

// Why the last sign-in, registration or activation failed. The session keeps the reason and the
// failure's own (untranslated) description; the screens word the reason in the language that is
// current when they show it.
struct AuthError {
    enum class Reason {
        wrongCredentials,
        usernameTaken,
        passwordRule,
        invalidNickname,
        invalidActivationCode,
        notAvailableYet,
        timedOut,
        unreachable,
        other,
    };

    Reason reason = Reason::other;
    QString detail;

    // The reason a failed login or registration (`activation` false) or activation gives.
    static AuthError of(const std::exception_ptr& error, bool activation);
    bool operator==(const AuthError&) const = default;
};

} // namespace tovik
