/*
 * Lets a command handler turn a request down by throwing, with the answer's status and text
 * carried in the exception. The values from 400 to 501 follow the HTTP codes of the same meaning;
 * those from 1000 up lie outside HTTP's range.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace gwsim {

// Statuses the simulator answers with besides 0 (success).
namespace status {
inline constexpr std::uint16_t kBadRequest = 400;
inline constexpr std::uint16_t kUnauthenticated = 401;
inline constexpr std::uint16_t kForbidden = 403;
inline constexpr std::uint16_t kNotFound = 404;
inline constexpr std::uint16_t kInternalError = 500;
inline constexpr std::uint16_t kNotImplemented = 501;
inline constexpr std::uint16_t kWrongCredentials = 1000;
inline constexpr std::uint16_t kUsernameTaken = 1001;
inline constexpr std::uint16_t kWeakPassword = 1002;
inline constexpr std::uint16_t kInvalidNickname = 1003;
inline constexpr std::uint16_t kWrongPassword = 1004;
inline constexpr std::uint16_t kInvalidActivationCode = 1005;
inline constexpr std::uint16_t kSessionRefused = 1006;
} // namespace status

// A command handler's refusal: answered with `status` and an error payload carrying `message`.
class Refusal : public std::runtime_error {
public:
    // The text is stored twice: as UTF-8 for what(), so a plain std::exception handler can read
    // it, and as the QString for message().
    Refusal(std::uint16_t status, const QString& message)
        : std::runtime_error(message.toStdString()), _status(status), _message(message) {}

    std::uint16_t status() const { return _status; }
    const QString& message() const { return _message; }

private:
    std::uint16_t _status;
    QString _message;
};

} // namespace gwsim
