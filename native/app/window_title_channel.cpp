/*
 * Lets App set the title of a native window through a method channel.
 */
#include "native/app/window_title_channel.h"

#include "vexo/src/channels/method_channel.h"

#include <QPointer>
#include <QWidget>

namespace orvane {

void installWindowTitleChannel(vexo::BinaryMessenger& messenger, QWidget* window) {
    vexo::MethodChannel(messenger, QStringLiteral("tovik/window"))
        .setMethodCallHandler([window = QPointer<QWidget>(window)](const vexo::MethodCall& call,
                                                                   vexo::MethodResult result) {
            const auto title = vexo::toString(call.arguments);
            // One test covers a wrong method and a wrong argument, so both get the same answer.
            if (call.method != QLatin1String("setTitle") || !title) {
                result.notImplemented();
                return;
            }
            // QPointer turns null when the widget is destroyed, so the handler may outlive it.
            if (window) {
                window->setWindowTitle(*title);
            }
            result.success();
        });
}

} // namespace orvane
