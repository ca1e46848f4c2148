#include "app/shell/window_title.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"

namespace tovik {

WindowTitle::WindowTitle(vexo::BinaryMessenger* messenger) : _messenger(messenger) {}

void WindowTitle::setTitle(const QString& title) {
    if (_title == title) {
        return;
    }
    _title = title;
    vexo::BinaryMessenger* messenger = _messenger ? _messenger : vexo::defaultMessenger();
    if (!messenger) {
        return; // no host (a test without channels): there is no window to name
    }
    vexo::MethodChannel(*messenger, QStringLiteral("tovik/window"))
        .invokeMethod(QStringLiteral("setTitle"), vexo::Value(title), {}, {});
}

} // namespace tovik
