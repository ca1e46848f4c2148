#pragma once

#include "vexo/src/channels/value.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace vexo {

// The error a native handler answers with: a short snake-case code, an optional human-readable
// message and details (null unless a channel says otherwise).
struct PlatformError {
    QString code;
    std::optional<QString> message;
    Value details;

    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// Bytes on a channel that the codec cannot read.
class ChannelFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call answered with a platform error.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(PlatformError error);
    const PlatformError& error() const { return _error; }
    const QString& code() const { return _error.code; }

private:
    PlatformError _error;
};

// The missing-handler failure: nothing is registered on the channel, or the handler does not
// implement the method. Callers cannot tell the two apart, on purpose.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString& channel, const QString& method);
    const QString& channel() const { return _channel; }
    const QString& method() const { return _method; }

private:
    QString _channel;
    QString _method;
};

} // namespace vexo
