#pragma once

#include <QString>

#include <stdexcept>

namespace proto {

// Bytes that do not follow the wire format: a frame with a wrong magic, a record that does not
// decode, malformed UTF-8. Callers tell these apart from other failures (a corrupt stored message
// shows as corrupt, a failed callback does not), so it has a type of its own.
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString& message() const { return _message; }

private:
    QString _message;
};

} // namespace proto
