#pragma once

#include <QString>

#include <optional>

namespace tovik {

// The service's error code for a new password it finds too weak.
inline constexpr int kWeakPasswordError = 1002;

// The password rule of the sign-in and password screens: at least six UTF-16 units, an ASCII
// letter and an ASCII digit.
bool meetsPasswordRule(const QString& password);

// What a password field shows under itself, as a code the screen words.
enum class PasswordFault {
    incorrectPassword, // the service refused the current password
    passwordRule,      // the rule above, or the service's rejection of the new password
    passwordsMismatch,
};

// While the user types: the service's rejection of the new password first, else the rule once
// something is typed.
std::optional<PasswordFault> newPasswordFault(const QString& newPassword,
                                              std::optional<PasswordFault> serviceFault);
// The confirmation only when it is typed and differs; passwords compare exactly as typed.
std::optional<PasswordFault> confirmationFault(const QString& newPassword,
                                               const QString& confirmation);

} // namespace tovik
