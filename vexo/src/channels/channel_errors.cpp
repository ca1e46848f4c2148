/*
 * Builds the `what()` text of the channel exceptions once, at construction, and keeps the parts
 * for callers.
 */
#include "vexo/src/channels/channel_errors.h"

namespace vexo {
namespace {

std::string platformErrorText(const PlatformError& error) {
    // Code "denied" with message "No camera" gives "platform error denied: No camera"; details are
    // left out.
    QString text = QStringLiteral("platform error %1").arg(error.code);
    if (error.message) {
        text += QStringLiteral(": ") + *error.message;
    }
    return text.toStdString();
}

} // namespace

// The base is initialised before `_error`, so the text is read before the move.
PlatformException::PlatformException(PlatformError error)
    : std::runtime_error(platformErrorText(error)), _error(std::move(error)) {}

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : std::runtime_error(QStringLiteral("no implementation for method %1 on channel %2")
                             .arg(method, channel)
                             .toStdString())
    , _channel(channel)
    , _method(method) {}

} // namespace vexo
