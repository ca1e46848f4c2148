#pragma once

#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"

#include <QObject>

namespace vexo {
class XWindow;
}

namespace tovik {

// Carries the window's focus to whoever needs to know whether the user is looking at the app:
// the window facade hears it from the host's window events and from the application's own
// state (active or not), and the session's focus flag follows the facade.
class WindowFocus final : public QObject {
public:
    WindowFocus(vexo::XWindow& window, vexo::ValueEmitter<bool>& sessionFocus);
    ~WindowFocus() override;

private:
    vexo::Dispose _bag;
};

} // namespace tovik
